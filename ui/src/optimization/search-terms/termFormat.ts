// Money in this view always reads in the zh-CN format of the scope's currency, whatever the
// interface language; without a currency the raw number is marked as such.
import { formatCurrencyAmount, MISSING } from '../../foundation/i18n/format';

export function formatTermMoney(value: number | null | undefined, currency: string | null): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return MISSING;
  if (!currency) return `${value} · ${MISSING}`;
  return formatCurrencyAmount(value, currency, 'zh-CN');
}

export const formatAcos = (acos: number | null | undefined): string =>
  acos === null || acos === undefined || !Number.isFinite(acos)
    ? MISSING
    : `${(acos * 100).toFixed(2)}%`;
