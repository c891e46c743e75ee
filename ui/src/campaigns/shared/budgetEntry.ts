// What a budget entry accepts: a positive amount written as plain digits with at most as many
// decimals as the currency has (two for dollars, none for yen). No sign, no exponent, no spaces.

/** The entry as a number, or null when it is not a valid budget. */
export function parseBudgetEntry(text: string, decimals = 2): number | null {
  const pattern = decimals > 0 ? new RegExp(`^\\d+(\\.\\d{1,${decimals}})?$`) : /^\d+$/;
  if (!pattern.test(text)) return null;
  const n = Number(text);
  return Number.isFinite(n) && n > 0 ? n : null;
}
