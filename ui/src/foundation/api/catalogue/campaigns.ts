// Campaigns: the scoped list with figures, one campaign and its daily chart, single changes, sync
// from Amazon, bulk changes with per-item results, and the read-only check of unconfirmed changes.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';
import type { BulkAnswer, BulkItem, BulkResult } from './bulk';

export type CampaignStatus = 'enabled' | 'paused' | 'archived';
export type CampaignTypeName = 'sponsoredProducts' | 'sponsoredBrands' | 'sponsoredDisplay';

export interface CampaignMetrics {
  impressions?: number | null;
  clicks?: number | null;
  ctr?: number | null;
  spend?: number | null;
  sales?: number | null;
  orders?: number | null;
  acos?: number | null;
  roas?: number | null;
  cpc?: number | null;
}

/** An earlier change whose outcome Amazon did not confirm; further changes wait for a check. */
export interface UnconfirmedChange {
  changeId?: string;
  action?: string;
  requested?: Record<string, unknown>;
  at?: string;
}

export interface Campaign {
  id: string;
  campaignName: string;
  status: CampaignStatus | string;
  /** Some lists carry the state under this name as well. */
  state?: string;
  budgetAmount?: number | string | null;
  updatedAt: string;
  campaignType: CampaignTypeName | 'sp' | 'sb' | 'sd' | string;
  adAccountId: string;
  currencyCode?: string | null;
  metrics?: CampaignMetrics | null;
  platformCampaignId?: string | null;
  targetingType?: string | null;
  biddingStrategy?: string | null;
  startDate?: string | null;
  endDate?: string | null;
  unconfirmedChange?: UnconfirmedChange | null;
}

export interface ChartPoint {
  date: string;
  spend?: number | null;
  sales?: number | null;
}

export interface CampaignListFilter {
  campaignType?: CampaignTypeName;
  state?: string;
  accountId?: string;
  attributionWindow?: string;
  from?: string;
  to?: string;
}

export interface CampaignPeriod {
  attributionWindow: string;
  from: string;
  to: string;
}

export interface CampaignUpdate {
  campaignName?: string;
  budgetAmount?: number;
}

export type CampaignBulkAction = 'pause' | 'resume' | 'archive' | 'updateBudget';

export interface CampaignBulkBody {
  ids: string[];
  action: CampaignBulkAction;
  payload: { expectedVersions: Record<string, string>; budget?: number };
}

export type ReconcileResult = 'reconciled_match' | 'reconciled_different' | 'nothing_to_check';

export interface ReconciledItem extends BulkItem {
  reconcileResult?: ReconcileResult;
}

export interface ReconcileBody {
  ids: string[];
  confirmed: true;
}

export type ReconcileAnswer = { items?: ReconciledItem[] } | ReconciledItem[] | null;

export const campaignKeys = {
  /** Prefix of every campaign read, whatever the scope: a change makes all of them stale. */
  lists: ['sp-campaigns', 'sb-campaigns', 'sd-campaigns'] as const,
  list: (adType: 'sp' | 'sb' | 'sd') => `${adType}-campaigns`,
  detail: 'ad-campaign-detail',
  chart: 'ad-campaign-chart',
};

export const campaignEndpoints = {
  list: endpoint<Campaign[]>()('GET', '/ads/campaigns'),
  findById: endpoint<Campaign | null>()('GET', '/ads/campaigns/{id}'),
  chart: endpoint<ChartPoint[]>()('GET', '/ads/campaigns/{id}/chart'),
  update: endpoint<{ pushedFields?: string[] } | null, CampaignUpdate>()(
    'PATCH',
    '/ads/campaigns/{id}',
  ),
  pause: endpoint<unknown>()('PATCH', '/ads/campaigns/{id}/pause'),
  resume: endpoint<unknown>()('PATCH', '/ads/campaigns/{id}/resume'),
  sync: endpoint<{ synced?: number } | null, { accountId: string }>()(
    'POST',
    '/ads/campaigns/sync',
  ),
  bulk: endpoint<BulkAnswer, CampaignBulkBody>()('POST', '/ads/campaigns/bulk'),
  reconcile: endpoint<ReconcileAnswer, ReconcileBody>()('POST', '/ads/campaigns/reconcile'),
};

const e = campaignEndpoints;
const periodQuery = (p: CampaignPeriod) =>
  optionalQuery([
    ['attributionWindow', p.attributionWindow],
    ['from', p.from],
    ['to', p.to],
  ]);

/** A bulk answer read strictly: counts default to 0 and a missing `items` is an empty list. */
export function campaignBulkResult(answer: BulkAnswer | undefined): BulkResult {
  const a = answer ?? {};
  const num = (v: unknown) => (typeof v === 'number' ? v : 0);
  return {
    updated: num(a.updated),
    failed: num(a.failed),
    skipped: num(a.skipped),
    items: Array.isArray(a.items) ? a.items : [],
  };
}

export const reconciledItems = (answer: ReconcileAnswer | undefined): ReconciledItem[] =>
  Array.isArray(answer) ? answer : Array.isArray(answer?.items) ? answer.items : [];

export const campaignsApi = {
  list: (f: CampaignListFilter) =>
    call(e.list, {
      query: optionalQuery([
        ['campaignType', f.campaignType],
        ['state', f.state],
        ['accountId', f.accountId],
        ['attributionWindow', f.attributionWindow],
        ['from', f.from],
        ['to', f.to],
      ]),
    }),
  findById: (id: string, p: CampaignPeriod) =>
    call(e.findById, { params: { id }, query: periodQuery(p) }),
  chart: (id: string, p: CampaignPeriod) =>
    call(e.chart, { params: { id }, query: periodQuery(p) }),
  update: (id: string, body: CampaignUpdate) => call(e.update, { params: { id }, body }),
  pause: (id: string) => call(e.pause, { params: { id } }),
  resume: (id: string) => call(e.resume, { params: { id } }),
  sync: (accountId: string) => call(e.sync, { body: { accountId } }),
  bulk: async (
    ids: string[],
    action: CampaignBulkAction,
    expectedVersions: Record<string, string>,
    budget?: number,
  ): Promise<BulkResult> =>
    campaignBulkResult(
      await call(e.bulk, {
        body: {
          ids,
          action,
          payload: { expectedVersions, ...(budget === undefined ? {} : { budget }) },
        },
      }),
    ),
  /** Reads Amazon's state for unconfirmed changes; never sends a change again. */
  reconcile: async (ids: string[]) =>
    reconciledItems(await call(e.reconcile, { body: { ids, confirmed: true } })),
};
