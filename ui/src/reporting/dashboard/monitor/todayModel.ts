// Today's totals per currency: sums over the shops whose figures arrived; ratios only when every
// shop of the group reported, since a partial sum would make them look better or worse than
// they are.
import type { TodayAccount } from '../../../foundation/api/catalogue/monitoring';
import { MISSING } from '../../../foundation/i18n';

export interface TodayGroup {
  key: string;
  currency: string | null;
  members: TodayAccount[];
  available: number;
  complete: boolean;
  sums: Record<'spend' | 'sales' | 'orders' | 'clicks' | 'impressions', number | null>;
  ratios: Record<'acos' | 'roas' | 'ctr' | 'cpc' | 'cvr', number | null>;
}

const FIGURES = ['spend', 'sales', 'orders', 'clicks', 'impressions'] as const;

const ratio = (ok: boolean, a: number | null, b: number | null) =>
  ok && a !== null && b !== null && b > 0 ? a / b : null;

export function todayGroups(records: readonly TodayAccount[]): TodayGroup[] {
  const byKey = new Map<string, TodayAccount[]>();
  for (const r of records) {
    const key = r.currency ?? `unknown:${r.accountId}`;
    byKey.set(key, [...(byKey.get(key) ?? []), r]);
  }
  return [...byKey.entries()].map(([key, members]) => {
    const withMetrics = members.filter((m) => m.metrics !== null && m.metrics !== undefined);
    const sums = Object.fromEntries(
      FIGURES.map((f) => {
        const values = withMetrics
          .map((m) => m.metrics![f])
          .filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
        return [f, withMetrics.length === 0 ? null : values.reduce((t, v) => t + v, 0)];
      }),
    ) as TodayGroup['sums'];
    const complete = members.every((m) => m.status === 'reported');
    return {
      key,
      currency: members[0].currency,
      members,
      available: withMetrics.length,
      complete,
      sums,
      ratios: {
        acos: ratio(complete, sums.spend, sums.sales),
        roas: ratio(complete, sums.sales, sums.spend),
        ctr: ratio(complete, sums.clicks, sums.impressions),
        cpc: ratio(complete, sums.spend, sums.clicks),
        cvr: ratio(complete, sums.orders, sums.clicks),
      },
    };
  });
}

/** Epoch milliseconds of an import time: numbers below 1e11 are seconds. */
export function importMillis(value: string | number | null | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  const ms = typeof value === 'number' ? (value < 100_000_000_000 ? value * 1000 : value) : Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

function zoneOrUtc(timeZone: string | null | undefined): string {
  if (!timeZone) return 'UTC';
  try {
    new Intl.DateTimeFormat('en-US', { timeZone });
    return timeZone;
  } catch {
    return 'UTC';
  }
}

/** Full local date and time in the site zone (UTC when unknown); "—" when unreadable. */
export function formatImportTime(value: string | number | null | undefined, timeZone: string | null, locale: string) {
  const ms = importMillis(value);
  if (ms === null) return MISSING;
  try {
    return new Intl.DateTimeFormat(locale, {
      timeZone: zoneOrUtc(timeZone),
      dateStyle: 'medium',
      timeStyle: 'medium',
    }).format(ms);
  } catch {
    return new Date(ms).toISOString();
  }
}

/** "MM-DD HH:mm"-like short time in the shop's zone, in the UI language; "—" when unreadable. */
export function formatShortTime(value: string | null | undefined, timeZone: string | null, locale: string) {
  const ms = importMillis(value ?? null);
  if (ms === null) return MISSING;
  try {
    return new Intl.DateTimeFormat(locale, {
      timeZone: zoneOrUtc(timeZone),
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      hourCycle: 'h23',
    }).format(ms);
  } catch {
    return MISSING;
  }
}

/** Money with two decimals, a space and the code: "1,234.50 USD". */
export function formatTodayMoney(v: number | null, currency: string | null, locale: string, pending: string) {
  if (v === null || !Number.isFinite(v)) return pending;
  let text: string;
  try {
    text = new Intl.NumberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(v);
  } catch {
    text = v.toFixed(2);
  }
  return currency ? `${text} ${currency}` : text;
}

/** "SP / SB" from ["sp_campaigns", "sb_campaigns"]. */
export const kindsText = (kinds: readonly string[]) =>
  kinds.length ? kinds.map((k) => k.slice(0, 2).toUpperCase()).join(' / ') : MISSING;
