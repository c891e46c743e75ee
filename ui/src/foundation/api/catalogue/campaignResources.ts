// What the campaign detail reads from neighbouring families: its ad groups, keywords, product
// targets, product ads, automation rules and report rows. Read-only; the lists that change these
// records live with their own pages.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface AdGroupRecord {
  id: string;
  name?: string | null;
  defaultBid?: number | string | null;
  state?: string | null;
  status?: string | null;
  amazonAdGroupId?: string | null;
  campaignId?: string | null;
}

export interface KeywordRecord {
  id?: string;
  keywordText?: string | null;
  matchType?: string | null;
  adGroupId?: string | null;
  campaignId?: string | null;
  bid?: number | string | null;
  state?: string | null;
  isNegative?: boolean | null;
}

export interface ProductTargetRecord {
  id?: string;
  targetKind?: string | null;
  targetValue?: unknown;
  adGroupId?: string | null;
  campaignId?: string | null;
  bid?: number | string | null;
  state?: string | null;
  isNegative?: boolean | null;
}

export interface ProductAdRecord {
  id?: string;
  sku?: string | null;
  asin?: string | null;
  adGroupId?: string | null;
  state?: string | null;
}

export interface AutomationRuleRecord {
  id?: string;
  ruleName?: string | null;
  scopeKind?: string | null;
  isEnabled?: boolean | null;
  lastRunStatus?: string | null;
  lastRunAt?: string | null;
  scopeFilter?: { campaignId?: string | null; campaignIds?: string[] | null } | null;
}

/** One row of a report: group performance rows name the group in `dimension`. */
export interface DetailReportRow {
  dimension?: string | null;
  placementName?: string | null;
  placement?: string | null;
  impressions?: number | null;
  clicks?: number | null;
  cost?: number | null;
  spend?: number | null;
  sales?: number | null;
  orders?: number | null;
  acos?: number | null;
}

export type DetailReportQuery = ReadonlyArray<readonly [string, string | number | boolean | undefined]>;

export const campaignResourceEndpoints = {
  adGroups: endpoint<AdGroupRecord[]>()('GET', '/ads/ad-groups'),
  keywords: endpoint<KeywordRecord[]>()('GET', '/ads/keywords'),
  productTargets: endpoint<ProductTargetRecord[]>()('GET', '/ads/product-targets'),
  productAds: endpoint<ProductAdRecord[]>()('GET', '/ads/product-ads'),
  automationRules: endpoint<AutomationRuleRecord[]>()('GET', '/ads/automation-rules'),
  reports: endpoint<DetailReportRow[]>()('GET', '/ads/reports'),
};

const e = campaignResourceEndpoints;
const arr = <T>(v: T[] | null | undefined): T[] => (Array.isArray(v) ? v : []);

export interface CampaignScopeArgs {
  accountId: string;
  campaignId: string;
  campaignType: string;
}

export const campaignResourcesApi = {
  adGroups: async (a: CampaignScopeArgs) =>
    arr(
      await call(e.adGroups, {
        query: optionalQuery([
          ['accountId', a.accountId],
          ['campaignId', a.campaignId],
          ['campaignType', a.campaignType],
        ]),
      }),
    ),
  /** The keyword list takes no campaign filter: callers keep the campaign's own rows. */
  keywords: async (
    a: { accountId: string; campaignType: string; isNegative: boolean },
    period?: { from: string; to: string; attributionWindow: string },
  ) =>
    arr(
      await call(e.keywords, {
        query: optionalQuery([
          ['accountId', a.accountId],
          ['campaignType', a.campaignType],
          ['isNegative', a.isNegative],
          ['from', period?.from],
          ['to', period?.to],
          ['attributionWindow', period?.attributionWindow],
        ]),
      }),
    ),
  productTargets: async (a: CampaignScopeArgs & { isNegative: boolean }) =>
    arr(
      await call(e.productTargets, {
        query: optionalQuery([
          ['accountId', a.accountId],
          ['campaignId', a.campaignId],
          ['campaignType', a.campaignType],
          ['isNegative', a.isNegative],
        ]),
      }),
    ),
  productAds: async (a: CampaignScopeArgs) =>
    arr(
      await call(e.productAds, {
        query: optionalQuery([
          ['accountId', a.accountId],
          ['campaignId', a.campaignId],
          ['campaignType', a.campaignType],
        ]),
      }),
    ),
  automationRules: async (accountId: string) =>
    arr(await call(e.automationRules, { query: optionalQuery([['accountId', accountId]]) })),
  reports: async (query: DetailReportQuery, signal?: AbortSignal) =>
    arr(await call(e.reports, { query: optionalQuery(query), ...(signal ? { signal } : {}) })),
};
