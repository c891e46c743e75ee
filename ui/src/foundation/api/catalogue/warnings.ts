// Metric diagnostics: summary counts, reminder rules, keyword and product warnings against a
// comparison basis, top performers, a SKU's CPC and orders, and the warning thresholds. Not
// scoped by the workspace scope; list answers come as a bare list, {records, total} or {data}.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export type WarningBasis = 'yesterday' | 'sequent' | 'co';
export type WarningKind = 'keyword' | 'product';
export type ListAnswer<T> = T[] | { records?: T[]; total?: number; data?: T[] };

export const WARNING_COUNTERS = [
  'numImpressions',
  'numClicks',
  'numCSRT',
  'numACOS',
  'absoluteNumImpressions',
  'absoluteNumClicks',
  'absoluteNumCSRT',
  'absoluteNumACOS',
] as const;
export type WarningCounter = (typeof WARNING_COUNTERS)[number];
export type WarningCounters = Partial<Record<WarningCounter, number>>;
export type WarningThresholds = Record<WarningCounter, number>;

export interface ReminderRule {
  id?: string | number;
  profileid?: string;
  profileId?: string;
  campaingsid?: string;
  campaignId?: string;
  adgroupid?: string | null;
  productadsid?: string | null;
  keywordsid?: string | null;
  targetid?: string | null;
  days?: string;
  quota?: string;
  fcondition?: string;
  subtrahend?: string;
  amount?: string;
  createTime?: string;
  createdAt?: string;
}
export type ReminderForm = Record<string, string>;

export interface IndicatorRow {
  keyword?: string;
  keywordText?: string;
  asin?: string;
  sku?: string;
  profileid?: string;
  profileId?: string;
  campaignName?: string;
  campaingsid?: string;
  current?: number;
  now?: number;
  previous?: number;
  compare?: number;
  delta?: number;
  diff?: number;
}
export interface TopRow {
  name?: string;
  campaignName?: string;
  keyword?: string;
  type?: string;
  recordType?: string;
  cost?: number;
  spend?: number;
  sales?: number | null;
  acos?: number | null;
  clicks?: number;
  currency?: string;
}
export interface CpcPoint {
  date?: string;
  day?: string;
  cpc?: number | null;
}
export interface SaleOrderRow {
  date?: string;
  day?: string;
  orderCount?: number;
  orders?: number;
  sales?: number;
  adOrders?: number;
  attributedOrders?: number;
}
export type SeriesAnswer<T> = ListAnswer<T> & { currency?: string | null };

export const warningKeys = {
  remindList: ['warnings-remind-list'] as const,
  thresholds: ['warnings-date'] as const,
};

export const warningEndpoints = {
  groups: endpoint<ListAnswer<unknown>>()('GET', '/ads/warnings/group'),
  enabledByType: endpoint<{ totalEnabled?: number; total?: number }>()(
    'GET',
    '/ads/warnings/sum-enabled-by-type',
  ),
  sumByType: endpoint<
    { count?: number; totalCount?: number },
    { campaignType: string; ftype: string }
  >()('POST', '/ads/warnings/sum-by-type'),
  sumProduct: endpoint<
    { totalSpend?: number; spend?: number },
    { begin: string; end: string; currency: string }
  >()('POST', '/ads/warnings/sum-product'),
  indicatorView: endpoint<unknown, { plumparam: string }>()(
    'POST',
    '/ads/warnings/indicator-detail/view',
  ),
  remindList: endpoint<ListAnswer<ReminderRule>>()('GET', '/ads/warnings/remind-list'),
  remindUsers: endpoint<ListAnswer<unknown>>()('GET', '/ads/warnings/remind-users'),
  createReminder: endpoint<ReminderRule, ReminderForm>()('POST', '/ads/warnings/remind', {
    invalidates: [warningKeys.remindList],
  }),
  deleteReminder: endpoint<void>()('DELETE', '/ads/warnings/remind/{id}', {
    invalidates: [warningKeys.remindList],
  }),
  reminder: endpoint<ReminderRule>()('GET', '/ads/warnings/remind/{id}'),
  keywordWarning: endpoint<WarningCounters>()('GET', '/ads/warnings/keyword-warning'),
  productWarning: endpoint<WarningCounters>()('GET', '/ads/warnings/product-warning'),
  keywordDetail: endpoint<ListAnswer<IndicatorRow>, { page: number; pageSize: number }>()(
    'POST',
    '/ads/warnings/keyword-warning/detail/{ftype}/{downtype}',
  ),
  productDetail: endpoint<ListAnswer<IndicatorRow>, { page: number; pageSize: number }>()(
    'POST',
    '/ads/warnings/product-warning/detail/{ftype}/{downtype}',
  ),
  top5: endpoint<ListAnswer<TopRow>>()('GET', '/ads/warnings/top5'),
  cpc: endpoint<SeriesAnswer<CpcPoint>>()('GET', '/ads/warnings/cpc-data'),
  saleOrder: endpoint<SeriesAnswer<SaleOrderRow>>()('GET', '/ads/warnings/saleorder'),
  thresholds: endpoint<Partial<WarningThresholds>>()('GET', '/ads/warnings/date'),
  saveThresholds: endpoint<
    unknown,
    WarningThresholds & { recordType: WarningKind; ftype: WarningBasis }
  >()('POST', '/ads/warnings/date', { invalidates: [warningKeys.thresholds] }),
};

type SkuQuery = { sellerid: string; sku: string; marketplaceid: string };

export const warningApi = {
  groups: () => call(warningEndpoints.groups),
  enabledByType: () => call(warningEndpoints.enabledByType),
  sumByType: () =>
    call(warningEndpoints.sumByType, { body: { campaignType: 'SP', ftype: 'adcams' } }),
  sumProduct: (begin: string, end: string) =>
    call(warningEndpoints.sumProduct, { body: { begin, end, currency: 'USD' } }),
  indicatorView: (source: 'sp' | 'product') =>
    call(warningEndpoints.indicatorView, { body: { plumparam: JSON.stringify({ source }) } }),
  remindList: (page: number, search: string) =>
    call(warningEndpoints.remindList, {
      query: optionalQuery({ page, pageSize: 20, search: search || undefined }),
    }),
  remindUsers: () => call(warningEndpoints.remindUsers),
  createReminder: (form: ReminderForm) => call(warningEndpoints.createReminder, { body: form }),
  deleteReminder: (id: string | number) =>
    call(warningEndpoints.deleteReminder, { params: { id } }),
  counters: (kind: WarningKind, ftype: WarningBasis) =>
    call(kind === 'keyword' ? warningEndpoints.keywordWarning : warningEndpoints.productWarning, {
      query: optionalQuery({ ftype }),
    }),
  detail: (kind: WarningKind, ftype: WarningBasis, downtype: WarningCounter) =>
    call(kind === 'keyword' ? warningEndpoints.keywordDetail : warningEndpoints.productDetail, {
      params: { ftype, downtype },
      body: { page: 1, pageSize: 50 },
    }),
  top5: (profileid: string, ftype: WarningBasis) =>
    call(warningEndpoints.top5, { query: optionalQuery({ profileid, ftype }) }),
  cpc: (q: SkuQuery) => call(warningEndpoints.cpc, { query: optionalQuery(q) }),
  saleOrder: (q: SkuQuery) => call(warningEndpoints.saleOrder, { query: optionalQuery(q) }),
  thresholds: (recordType: WarningKind, ftype: WarningBasis) =>
    call(warningEndpoints.thresholds, { query: optionalQuery({ ftype, recordType }) }),
  saveThresholds: (recordType: WarningKind, ftype: WarningBasis, values: WarningThresholds) =>
    call(warningEndpoints.saveThresholds, { body: { ...values, recordType, ftype } }),
};

export const warningQueries = {
  thresholds: (recordType: WarningKind, ftype: WarningBasis) =>
    queryOptions({
      queryKey: [...warningKeys.thresholds, recordType, ftype],
      queryFn: () => warningApi.thresholds(recordType, ftype),
    }),
};
