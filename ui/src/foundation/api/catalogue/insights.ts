// AI analysis of one campaign, and budget proposals executed through approved previews.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { fixedQuery } from '../query';

export type Scenario = 'explain_performance' | 'budget_candidates';
export type DataQuality = 'sufficient' | 'limited' | 'insufficient';

export interface InsightRequest {
  scenario: Scenario;
  campaignId: string;
  adAccountId: string;
  attributionWindow: string;
  from: string;
  to: string;
}

export interface InsightUsage {
  totalTokens?: number;
  costs?: { amount: unknown; currency: string }[] | unknown;
}

export interface InsightEvidence {
  id: string;
  label: string;
  value: unknown;
  unit: string;
  period: string;
}

export interface InsightProposal {
  id: string;
  reason: string;
  action: { campaignId: string; amount: number; currency: string };
  evidenceIds: string[];
}

export interface InsightResult {
  insightId: string;
  source?: string;
  dataQuality: DataQuality;
  findings: { id?: string; summary: string; dataQuality: DataQuality; limitations: string[] }[];
  evidence: InsightEvidence[];
  proposals?: InsightProposal[];
  usage?: InsightUsage;
  expiresAt?: string;
}

export interface ActionPreview {
  previewId: string;
  hash: string;
  expiresAt: string;
  campaignName: string;
  before: { budgetAmount: number };
  action: { amount: number; currency: string; campaignId: string };
}

export type InsightExecutionStatus =
  | 'pending'
  | 'unknown'
  | 'succeeded'
  | 'rejected'
  | 'reconciled_match'
  | 'reconciled_different';

export interface ActionExecution {
  executionId: string;
  status: InsightExecutionStatus;
  createdAt: string;
  preview?: { before: { budgetAmount: number }; action: { amount: number; currency: string } };
  observed?: { budgetAmount: number };
}

export const insightKeys = {
  capabilities: ['ads-insight-capabilities'] as const,
  history: (accountId: string, campaignId: string) => ['ai-action-history', accountId, campaignId] as const,
};

export const insightEndpoints = {
  capabilities: endpoint<{ scenarios?: Scenario[] }>()('GET', '/ads/insights/capabilities'),
  analyse: endpoint<InsightResult, InsightRequest>()('POST', '/ads/insights'),
  preview: endpoint<ActionPreview, { insightId: string; proposalId: string }>()(
    'POST',
    '/ads/action-previews',
  ),
  execute: endpoint<{ status: InsightExecutionStatus; executionId: string }, { previewId: string; hash: string; confirmed: true }>()(
    'POST',
    '/ads/action-executions',
  ),
  history: endpoint<ActionExecution[]>()('GET', '/ads/action-executions'),
  reconcile: endpoint<unknown, { confirmed: true }>()('POST', '/ads/action-executions/{executionId}/reconcile'),
};

const e = insightEndpoints;

export const insightsApi = {
  capabilities: async (): Promise<Scenario[]> => {
    const a = await call(e.capabilities);
    return Array.isArray(a?.scenarios) ? a.scenarios : [];
  },
  analyse: (body: InsightRequest) => call(e.analyse, { body }),
  preview: (insightId: string, proposalId: string) => call(e.preview, { body: { insightId, proposalId } }),
  execute: (p: ActionPreview) =>
    call(e.execute, { body: { previewId: p.previewId, hash: p.hash, confirmed: true } }),
  history: async (campaignId: string) => {
    const a = await call(e.history, { query: fixedQuery([['campaignId', campaignId]]) });
    return Array.isArray(a) ? a : [];
  },
  reconcile: (executionId: string) => call(e.reconcile, { params: { executionId }, body: { confirmed: true } }),
};

export const insightQueries = {
  capabilities: (enabled: boolean) =>
    queryOptions({
      queryKey: insightKeys.capabilities,
      queryFn: insightsApi.capabilities,
      enabled,
      retry: false,
      staleTime: 0,
      refetchInterval: 30_000,
    }),
  history: (accountId: string, campaignId: string, enabled: boolean) =>
    queryOptions({
      queryKey: insightKeys.history(accountId, campaignId),
      queryFn: () => insightsApi.history(campaignId),
      enabled,
      refetchInterval: (q) => (q.state.data?.some((x) => x.status === 'pending') ? 3000 : false),
    }),
};
