// Portfolios and placement adjustments read live from Amazon, and their confirmed changes.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface LivePortfolio {
  id: string;
  portfolioId: string;
  portfolioName: string;
  budgetPolicy?: 'NO_CAP' | 'MONTHLY_RECURRING' | 'DATE_RANGE';
  budgetAmount?: number | string | null;
  budgetCurrency?: string;
  startDate?: string | null;
  endDate?: string | null;
  inBudget?: boolean;
  expectedVersion?: unknown;
  state?: string;
}

export interface PortfolioCampaign {
  id: string;
  campaignId: string;
  name: string;
  type: string;
  portfolioId?: string;
  state: string;
}

export interface PortfolioChange {
  portfolioName: string;
  budgetPolicy: string;
  budgetAmount?: number | null;
  startDate?: string | null;
  endDate?: string | null;
  accountId: string;
  confirmed: true;
  requestId: string;
  expectedVersion?: unknown;
}

export interface MoveRequest {
  accountId: string;
  confirmed: true;
  requestId: string;
  portfolioId: string | null;
  items: { type: string; campaignId: string; expectedPortfolioId: string | null }[];
}

export interface MoveResult {
  items: { campaignId: string; type: string; status: 'success' | 'failed' | 'skipped'; message?: string }[];
}

export interface PlacementConfig {
  campaignName: string;
  readAt: string;
  strategy: string | null;
  expectedVersion: string;
  placements: { placement: string; percentage: number }[];
}

export interface PlacementHistoryEntry {
  id: string;
  performedAt: string;
  performedBy?: string;
  beforeData?: { dynamicBidding?: { placementBidding?: { placement: string; percentage: number }[] } };
  afterData?: { dynamicBidding?: { placementBidding?: { placement: string; percentage: number }[] } };
}

export const portfolioKeys = { all: ['live-portfolios'] as const, campaigns: ['portfolio-campaigns'] as const };
export const placementKeys = { all: ['placement-config'] as const, history: ['placement-history'] as const };

export const portfolioEndpoints = {
  list: endpoint<LivePortfolio[]>()('GET', '/ads/portfolios'),
  campaigns: endpoint<{ items: PortfolioCampaign[]; errors: { type: string; message: string }[] }>()(
    'GET',
    '/ads/portfolios/campaigns',
  ),
  create: endpoint<LivePortfolio, PortfolioChange>()('POST', '/ads/portfolios', {
    invalidates: [portfolioKeys.all],
  }),
  update: endpoint<LivePortfolio, PortfolioChange>()('PATCH', '/ads/portfolios/{id}', {
    invalidates: [portfolioKeys.all],
  }),
  move: endpoint<MoveResult, MoveRequest>()('POST', '/ads/portfolios/move-campaigns', {
    invalidates: [portfolioKeys.all, portfolioKeys.campaigns],
  }),
  placements: endpoint<PlacementConfig>()('GET', '/ads/campaigns/{id}/placements'),
  changePlacement: endpoint<
    PlacementConfig,
    { expectedVersion: string; confirmed: true; changes: { placement: string; percentage: number }[] }
  >()('POST', '/ads/campaigns/{id}/placements', { invalidates: [placementKeys.all, placementKeys.history] }),
  placementHistory: endpoint<PlacementHistoryEntry[]>()('GET', '/ads/campaigns/{id}/placements/history'),
};

export const portfoliosApi = {
  list: (accountId: string) => call(portfolioEndpoints.list, { query: optionalQuery({ accountId }) }),
  campaigns: (accountId: string) =>
    call(portfolioEndpoints.campaigns, { query: optionalQuery({ accountId }) }),
  create: (body: PortfolioChange) => call(portfolioEndpoints.create, { body }),
  update: (id: string, body: PortfolioChange) => call(portfolioEndpoints.update, { params: { id }, body }),
  move: (body: MoveRequest) => call(portfolioEndpoints.move, { body }),
  placements: (id: string) => call(portfolioEndpoints.placements, { params: { id } }),
  changePlacement: (id: string, expectedVersion: string, placement: string, percentage: number) =>
    call(portfolioEndpoints.changePlacement, {
      params: { id },
      body: { expectedVersion, confirmed: true, changes: [{ placement, percentage }] },
    }),
  placementHistory: (id: string) => call(portfolioEndpoints.placementHistory, { params: { id } }),
};
