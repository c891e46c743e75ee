// Formatting rules shared by several pages. A value the server did not deliver shows as "—".

export const MISSING = '—';

type Maybe = number | null | undefined;
const known = (value: Maybe): value is number => typeof value === 'number' && Number.isFinite(value);

const grouped2 = new Intl.NumberFormat('en-US', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});
const groupedCount = new Intl.NumberFormat('en-US', { maximumFractionDigits: 20 });

/** "$1,234.50". */
export const formatMoney = (value: Maybe): string =>
  known(value) ? `$${grouped2.format(value)}` : MISSING;

/** A fraction as per cent with two decimals: 0.1234 → "12.34%". */
export const formatRatio = (value: Maybe): string =>
  known(value) ? `${(value * 100).toFixed(2)}%` : MISSING;

/** "12,345". */
export const formatCount = (value: Maybe): string =>
  known(value) ? groupedCount.format(value) : MISSING;

/** The currency symbol as Chinese number formatting writes it ("US$", "€"), else the code. */
export function currencySymbol(code: string): string {
  if (!/^[A-Z]{3}$/.test(code)) return code;
  try {
    const part = new Intl.NumberFormat('zh-CN', { style: 'currency', currency: code })
      .formatToParts(0)
      .find((p) => p.type === 'currency');
    return part?.value ?? code;
  } catch {
    return code;
  }
}

/** "Spend(US$)"; the label alone without a code. */
export const currencyLabel = (label: string, code?: string | null): string =>
  code ? `${label}(${currencySymbol(code)})` : label;

/** An amount in the scope's currency, by the platform's currency formatting. */
export function formatCurrencyAmount(value: Maybe, currency?: string | null, locale?: string): string {
  if (!known(value)) return MISSING;
  if (!currency) return grouped2.format(value);
  try {
    return new Intl.NumberFormat(locale, { style: 'currency', currency }).format(value);
  } catch {
    return `${grouped2.format(value)} ${currency}`;
  }
}

/** "刚刚", "59 分钟前", "3 小时前", "1 天前"; nothing for a missing or unreadable date. */
export function formatRelativeTime(value: string | null | undefined, nowMs = Date.now()): string {
  if (!value) return '';
  const at = Date.parse(value);
  if (Number.isNaN(at)) return '';
  const minutes = Math.floor((nowMs - at) / 60_000);
  if (minutes < 1) return '刚刚';
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  return `${Math.floor(hours / 24)} 天前`;
}

/**
 * Date and time in an IANA time zone (UTC when none), in the given language. Numbers below 1e11
 * are seconds since the epoch, others milliseconds; texts are date texts.
 */
export function formatDateTime(
  value: string | number | null | undefined,
  timeZone?: string | null,
  locale?: string,
): string {
  if (value === null || value === undefined || value === '') return MISSING;
  const ms = typeof value === 'number' ? (value < 100_000_000_000 ? value * 1000 : value) : Date.parse(value);
  if (!Number.isFinite(ms)) return MISSING;
  try {
    return new Intl.DateTimeFormat(locale, {
      dateStyle: 'medium',
      timeStyle: 'short',
      timeZone: timeZone || 'UTC',
    }).format(new Date(ms));
  } catch {
    return MISSING;
  }
}
