// Today monitoring: today's provisional report figures per shop and the budget evidence.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';

export type TodayStatus = 'reported' | 'partial' | 'pending' | 'unknown_timezone' | 'unavailable';

export interface TodayMetrics {
  spend: number | null;
  sales: number | null;
  orders: number | null;
  clicks: number | null;
  impressions: number | null;
}

export interface TodayAccount {
  accountId: string;
  accountName: string;
  currency: string | null;
  status: TodayStatus;
  metrics: TodayMetrics | null;
  siteDate: string | null;
  timezone: string | null;
  /** ISO text, or seconds / milliseconds since the epoch. */
  lastImportedAt: string | number | null;
  receivedKinds: string[];
}

export type DeliveryIssue =
  | 'campaign_budget'
  | 'portfolio_budget'
  | 'account_budget'
  | 'payment'
  | 'review'
  | 'incomplete'
  | 'paused'
  | 'schedule'
  | 'unknown';

export interface BudgetRow {
  localId: string;
  campaignName: string;
  adType: 'sp' | 'sb' | 'sd';
  budget: number | null;
  usagePercent: number | null;
  evaluatedAt: string | null;
  freshness: 'fresh' | 'stale' | 'unavailable';
  deliveryIssue?: DeliveryIssue;
  delivery?: { servingStatus: string; observedAt: string | null };
}

export interface BudgetAccount {
  accountId: string;
  shopName: string;
  currency: string | null;
  timezone: string | null;
  status: 'available' | 'partial' | 'delayed' | 'unavailable' | 'initializing' | 'unsupported';
  coverage?: { total: number; sampled: number; fresh: number };
  collectionRetry?: { reason: 'rate_limited' | 'platform_unavailable'; nextAttemptAt: string };
  receivedAt: string | null;
  rows: BudgetRow[];
}

export const monitoringKeys = {
  today: ['ads-today-performance'] as const,
  budgets: ['ads-budget-monitor'] as const,
};

export const monitoringEndpoints = {
  today: endpoint<{ accounts?: TodayAccount[] }>()('GET', '/ads/monitoring/today'),
  refreshToday: endpoint<void, { accountId?: string }>()('POST', '/ads/monitoring/today/refresh', {
    invalidates: [monitoringKeys.today],
  }),
  budgets: endpoint<{ accounts?: BudgetAccount[] }>()('GET', '/ads/monitoring/budgets'),
};

const e = monitoringEndpoints;
const list = <T>(a: { accounts?: T[] } | null | undefined): T[] =>
  Array.isArray(a?.accounts) ? a.accounts : [];

export const monitoringApi = {
  today: async () => list(await call(e.today)),
  refreshToday: (accountId: string | null) =>
    call(e.refreshToday, { body: accountId ? { accountId } : {} }),
  budgets: async () => list(await call(e.budgets)),
};

const POLL_MS = 60_000;

export const monitoringQueries = {
  today: (enabled: boolean) =>
    queryOptions({
      queryKey: monitoringKeys.today,
      queryFn: monitoringApi.today,
      enabled,
      refetchInterval: POLL_MS,
    }),
  budgets: () =>
    queryOptions({
      queryKey: monitoringKeys.budgets,
      queryFn: monitoringApi.budgets,
      refetchInterval: POLL_MS,
    }),
};
