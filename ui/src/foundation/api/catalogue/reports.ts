// Reports: ingested report rows of one account, their totals, which kinds may be requested, and
// the server's report task queue.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface ReportRow {
  date: string;
  reportKind: string;
  dimension: string;
  campaignId?: string | null;
  impressions: number | null;
  clicks: number | null;
  orders: number | null;
  spend: number | null;
  sales: number | null;
  acos: number | null;
  placement?: string;
  placementName?: string;
}

export interface ReportSummary {
  impressions: number | null;
  clicks: number | null;
  spend: number | null;
  sales: number | null;
  orders: number | null;
  ctr: number | null;
  cpc: number | null;
  acos: number | null;
  roas: number | null;
  rowCount: number;
  currency: string;
}

export interface ReportTask {
  id: string;
  reportKind: string;
  from: string;
  to: string;
  status: string;
  stage?: string;
  updatedAt: string | number;
  error?: string;
  queueUnavailable?: boolean;
}

export interface ReportQuery {
  accountId: string;
  campaignId?: string;
  startDate: string;
  endDate: string;
  attributionWindow: string;
  reportKind: string;
  asin?: string;
  sku?: string;
  limit?: number;
  offset: number;
  dimension: string;
  granularity: 'daily' | 'total';
}

export interface ReportRequestBody {
  accountId: string;
  reportKind: string;
  startDate: string;
  endDate: string;
  dimension: string;
  granularity: 'daily';
}

export const reportKeys = {
  capabilities: ['ads-report-capabilities'] as const,
  details: ['report-details'] as const,
  tasks: ['report-tasks'] as const,
};

export const reportEndpoints = {
  capabilities: endpoint<{ requestKinds: string[] }>()('GET', '/ads/reports/capabilities'),
  rows: endpoint<ReportRow[]>()('GET', '/ads/reports'),
  summary: endpoint<ReportSummary>()('GET', '/ads/reports/summary'),
  request: endpoint<{ jobId?: string }, ReportRequestBody>()('POST', '/ads/reports/request', {
    invalidates: [reportKeys.tasks],
  }),
  tasks: endpoint<ReportTask[]>()('GET', '/ads/reports/tasks'),
  retry: endpoint<void, { accountId: string }>()('POST', '/ads/reports/tasks/{id}/retry', {
    invalidates: [reportKeys.tasks],
  }),
};

export type ReportFilters = Omit<ReportQuery, 'limit' | 'offset'>;

// Empty values are left out; `offset` is always sent with rows, also 0.
const rowQuery = (q: ReportFilters & { limit?: number; offset?: number }) =>
  optionalQuery([
    ['accountId', q.accountId],
    ['campaignId', q.campaignId],
    ['startDate', q.startDate],
    ['endDate', q.endDate],
    ['attributionWindow', q.attributionWindow],
    ['reportKind', q.reportKind],
    ['asin', q.asin],
    ['sku', q.sku],
    ['limit', q.limit],
    ['offset', q.offset === undefined ? undefined : String(q.offset)],
    ['dimension', q.dimension],
    ['granularity', q.granularity],
  ]);

export const reportsApi = {
  capabilities: (signal?: AbortSignal) =>
    call(reportEndpoints.capabilities, signal ? { signal } : {}),
  rows: (q: ReportQuery, signal?: AbortSignal) =>
    call(reportEndpoints.rows, { query: rowQuery(q), ...(signal ? { signal } : {}) }),
  summary: (q: ReportFilters, signal?: AbortSignal) =>
    call(reportEndpoints.summary, { query: rowQuery(q), ...(signal ? { signal } : {}) }),
  request: (body: ReportRequestBody) => call(reportEndpoints.request, { body }),
  tasks: (accountId: string, signal?: AbortSignal) =>
    call(reportEndpoints.tasks, {
      query: optionalQuery([['accountId', accountId]]),
      ...(signal ? { signal } : {}),
    }),
  retry: (id: string, accountId: string) =>
    call(reportEndpoints.retry, { params: { id }, body: { accountId } }),
};
