// Money of one ad account. Amounts are shown in the account's own currency: US dollars keep the
// "$1,234.50" and "12.00 USD" forms, any other currency is written with its own sign and precision,
// so that a yen budget never reads as dollars.
import { MISSING } from '../../foundation/i18n/format';

type Maybe = number | string | null | undefined;

/** A finite number from a number or numeric text; null otherwise. */
export function amountOf(value: Maybe): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

const isUsd = (currency?: string | null) => !currency || currency.toUpperCase() === 'USD';

/** Decimals the currency is written with (JPY 0, most others 2). */
export function currencyDecimals(currency?: string | null): number {
  if (isUsd(currency)) return 2;
  try {
    return (
      new Intl.NumberFormat('en-US', { style: 'currency', currency: currency! }).resolvedOptions()
        .maximumFractionDigits ?? 2
    );
  } catch {
    return 2;
  }
}

const formatters = new Map<string, Intl.NumberFormat>();
function formatter(currency: string): Intl.NumberFormat {
  let f = formatters.get(currency);
  if (!f) {
    try {
      f = new Intl.NumberFormat('en-US', { style: 'currency', currency });
    } catch {
      const d = 2;
      f = new Intl.NumberFormat('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });
    }
    formatters.set(currency, f);
  }
  return f;
}

/** "$1,234.50" for dollars (or no known currency), "€1,234.50", "¥1,235", "CA$12.00" otherwise. */
export function formatMoneyIn(value: Maybe, currency?: string | null): string {
  const n = amountOf(value);
  if (n === null) return MISSING;
  return formatter(isUsd(currency) ? 'USD' : currency!.toUpperCase()).format(n);
}

/** A daily budget: "12.00 USD", "1500 JPY"; "-" without a budget. */
export function formatBudget(value: Maybe, currency?: string | null): string {
  const n = amountOf(value);
  if (n === null) return '-';
  const code = isUsd(currency) ? 'USD' : currency!.toUpperCase();
  return `${n.toFixed(currencyDecimals(code))} ${code}`;
}
