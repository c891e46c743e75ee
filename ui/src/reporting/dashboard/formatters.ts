// Formatting of the performance view. Never raises: an unknown currency code or a value that is
// not a finite number degrades to a fallback.
import { MISSING } from '../../foundation/i18n';

type Maybe = number | null | undefined;
export const known = (v: Maybe): v is number => typeof v === 'number' && Number.isFinite(v);

const cache = new Map<string, Intl.NumberFormat | null>();
function numberFormat(locale: string, options: Intl.NumberFormatOptions): Intl.NumberFormat | null {
  const key = locale + JSON.stringify(options);
  if (!cache.has(key)) {
    try {
      cache.set(key, new Intl.NumberFormat(locale, options));
    } catch {
      cache.set(key, null);
    }
  }
  return cache.get(key) ?? null;
}

const plain2 = (locale: string, v: number) =>
  (numberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 }) ??
    numberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })!)
    .format(v);

/**
 * Money in a currency: exactly two fraction digits in groups, or (`ownDigits`) the currency's own
 * digits as the account table shows them. Without a usable code: "12.50 · —".
 */
export function formatMoney(v: Maybe, currency: string | null, locale: string, ownDigits = false) {
  if (!known(v)) return MISSING;
  if (currency) {
    const f = numberFormat(
      locale,
      ownDigits
        ? { style: 'currency', currency }
        : { style: 'currency', currency, minimumFractionDigits: 2, maximumFractionDigits: 2 },
    );
    if (f) return f.format(v);
  }
  return `${plain2(locale, v)} · ${MISSING}`;
}

/** A fraction as per cent: 0.1234 → "12.34%". */
export const formatPercent = (v: Maybe) => (known(v) ? `${(v * 100).toFixed(2)}%` : MISSING);

/** ROAS: two decimals, no unit. */
export const formatRoas = (v: Maybe) => (known(v) ? v.toFixed(2) : MISSING);

export function formatCount(v: Maybe, locale: string) {
  if (!known(v)) return MISSING;
  return (numberFormat(locale, {}) ?? numberFormat('en-US', {})!).format(v);
}
