// Currency groups of the performance view. Amounts of different currencies are never added; a
// figure that one member does not know (null) makes the group's figure unknown, never the sum of
// the others.
import type { OverviewAccount, OverviewCampaign } from '../../foundation/api/catalogue/overview';

export interface Totals {
  impressions: number;
  clicks: number;
  spend: number;
  sales: number | null;
  orders: number | null;
  acos: number | null;
  roas: number | null;
  ctr: number | null;
}

export interface TrendBucket extends Totals {
  date: string;
}

export interface GroupCampaign extends OverviewCampaign {
  accountId: string;
  accountName: string;
  profileId: string | null;
}

export interface CurrencyGroup {
  key: string;
  currency: string | null;
  accounts: OverviewAccount[];
  totals: Totals;
  trend: TrendBucket[];
  campaigns: GroupCampaign[];
  /** Members that returned no report rows in the period. */
  withoutReports: OverviewAccount[];
  cpc: number | null;
  cvr: number | null;
}

type Figures = Pick<Totals, 'impressions' | 'clicks' | 'spend' | 'sales' | 'orders'>;

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const orNull = (v: unknown): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? v : null;

export const emptyTotals = (): Totals => ({
  impressions: 0,
  clicks: 0,
  spend: 0,
  sales: 0,
  orders: 0,
  acos: null,
  roas: null,
  ctr: null,
});

/** Adds one member's figures; ratios are recomputed from the new totals. */
export function addInto<T extends Totals>(t: T, f: Figures): T {
  t.impressions += num(f.impressions);
  t.clicks += num(f.clicks);
  t.spend += num(f.spend);
  const sales = orNull(f.sales);
  const orders = orNull(f.orders);
  t.sales = t.sales === null || sales === null ? null : t.sales + sales;
  t.orders = t.orders === null || orders === null ? null : t.orders + orders;
  t.acos = t.sales !== null && t.sales > 0 ? t.spend / t.sales : null;
  t.roas = t.sales !== null && t.spend > 0 ? t.sales / t.spend : null;
  t.ctr = t.impressions > 0 ? t.clicks / t.impressions : null;
  return t;
}

export const groupKey = (a: OverviewAccount) => a.currency ?? `unknown:${a.accountId}`;
export const hasReports = (a: OverviewAccount) => (a.summary?.timeSeries?.length ?? 0) > 0;

/** CPC and CVR only when every member has reports and clicks are above 0. */
export function cpcCvr(totals: Totals, allReported: boolean) {
  const ok = allReported && Number.isFinite(totals.clicks) && totals.clicks > 0;
  return {
    cpc: ok && Number.isFinite(totals.spend) ? totals.spend / totals.clicks : null,
    cvr: ok && totals.orders !== null && Number.isFinite(totals.orders) ? totals.orders / totals.clicks : null,
  };
}

export function buildGroups(accounts: readonly OverviewAccount[]): CurrencyGroup[] {
  const byKey = new Map<string, OverviewAccount[]>();
  for (const a of accounts) {
    const k = groupKey(a);
    const list = byKey.get(k);
    if (list) list.push(a);
    else byKey.set(k, [a]);
  }
  return [...byKey.entries()].map(([key, members]) => {
    const totals = emptyTotals();
    const buckets = new Map<string, TrendBucket>();
    const campaigns: GroupCampaign[] = [];
    for (const a of members) {
      addInto(totals, a.summary);
      for (const p of a.summary?.timeSeries ?? []) {
        let b = buckets.get(p.date);
        if (!b) buckets.set(p.date, (b = { ...emptyTotals(), date: p.date }));
        addInto(b, p);
      }
      for (const c of a.summary?.topCampaigns ?? [])
        campaigns.push({
          ...c,
          accountId: a.accountId,
          accountName: a.accountName,
          profileId: a.profileId,
        });
    }
    campaigns.sort((x, y) => num(y.spend) - num(x.spend));
    const withoutReports = members.filter((a) => !hasReports(a));
    return {
      key,
      currency: members[0].currency,
      accounts: members,
      totals,
      trend: [...buckets.values()].sort((x, y) => (x.date < y.date ? -1 : x.date > y.date ? 1 : 0)),
      campaigns,
      withoutReports,
      ...cpcCvr(totals, withoutReports.length === 0),
    };
  });
}
