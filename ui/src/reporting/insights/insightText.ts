// Small formatting rules of the insight panel.
import type { InsightUsage } from '../../foundation/api/catalogue/insights';

export const evidenceValue = (v: unknown): string =>
  v === null || v === undefined ? '—' : typeof v === 'object' ? JSON.stringify(v) : String(v);

/** Cost lines: known currencies by name, anything else as "currency unavailable". */
export function costLines(
  usage: InsightUsage | undefined,
  locale: string,
  unknownCurrency: string,
): { amount: string; currency: string }[] | null {
  if (!usage) return [];
  if (!Array.isArray(usage.costs)) return null;
  const fmt = new Intl.NumberFormat(locale, { maximumFractionDigits: 8 });
  return usage.costs.map((c: { amount: unknown; currency: string }) => ({
    amount: typeof c.amount === 'number' && Number.isFinite(c.amount) ? fmt.format(c.amount) : '—',
    currency: c.currency === 'CNY' || c.currency === 'USD' ? c.currency : unknownCurrency,
  }));
}
