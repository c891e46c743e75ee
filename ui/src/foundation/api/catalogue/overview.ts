// The cross-account overview of the dashboard.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { fixedQuery } from '../query';

export interface OverviewFigures {
  impressions: number;
  clicks: number;
  spend: number;
  /** Null when some rows of the period lack the chosen attribution window. */
  sales: number | null;
  orders: number | null;
}

export interface OverviewPoint extends OverviewFigures {
  date: string;
}

export interface OverviewCampaign {
  campaignId: string;
  campaignName: string | null;
  spend: number;
  sales: number | null;
  clicks: number;
}

export interface OverviewSummary extends OverviewFigures {
  acos: number | null;
  roas: number | null;
  ctr: number | null;
  /** Days with report rows only; empty = no reports arrived (not zero spend). */
  timeSeries: OverviewPoint[];
  topCampaigns: OverviewCampaign[];
}

export interface OverviewAccount {
  accountId: string;
  accountName: string;
  profileId: string | null;
  currency: string | null;
  timezone: string | null;
  summary: OverviewSummary;
}

export interface OverviewPeriod {
  from: string;
  to: string;
  attributionWindow: string;
}

export const overviewKeys = {
  all: ['ads-overview'] as const,
  period: (p: OverviewPeriod) => ['ads-overview', p.from, p.to, p.attributionWindow] as const,
};

export const overviewEndpoints = {
  overview: endpoint<{ accounts?: OverviewAccount[] }>()('GET', '/ads/reports/overview'),
};

export const overviewApi = {
  overview: async (p: OverviewPeriod): Promise<OverviewAccount[]> => {
    const answer = await call(overviewEndpoints.overview, {
      query: fixedQuery([
        ['from', p.from],
        ['to', p.to],
        ['attributionWindow', p.attributionWindow],
      ]),
    });
    return Array.isArray(answer?.accounts) ? answer.accounts : [];
  },
};

export const overviewQueries = {
  overview: (p: OverviewPeriod, enabled = true) =>
    queryOptions({
      queryKey: overviewKeys.period(p),
      queryFn: () => overviewApi.overview(p),
      enabled,
    }),
};

/** What the dashboard needs of a campaign to open its detail page. */
export interface CampaignLookup {
  id: string;
  campaignType?: string | null;
  adAccountId?: string | number | null;
}

export const campaignLookupEndpoints = {
  find: endpoint<CampaignLookup>()('GET', '/ads/campaigns/{id}'),
};

export const campaignLookupApi = {
  find: (id: string) => call(campaignLookupEndpoints.find, { params: { id } }),
};
