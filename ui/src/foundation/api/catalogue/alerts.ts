// Alert rules and the alert inbox. Rules are evaluated hourly by the server and raise inbox
// tasks; resolving a task records a reason and changes no ads and no rules.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export type AlertMetric =
  'spend' | 'sales' | 'orders' | 'clicks' | 'impressions' | 'acos' | 'roas' | 'ctr' | 'cpc' | 'cvr';
export type AlertOperator = 'gt' | 'gte' | 'lt' | 'lte' | 'eq';
export type AlertLevel = 'info' | 'warning' | 'critical';

export interface AlertRule {
  id: string;
  accountId: string;
  ruleName: string;
  metric: AlertMetric;
  operator: AlertOperator;
  threshold: number;
  windowHours: number;
  level: AlertLevel;
  enabled: boolean;
  channel: string;
  [field: string]: unknown;
}

/** The rule as the form sends it: the threshold travels as typed (text) or as loaded. */
export interface AlertRuleBody {
  ruleName: string;
  metric: string;
  operator: string;
  threshold: string | number;
  windowHours: number;
  level: string;
  enabled: boolean;
  accountId: string;
  [field: string]: unknown;
}

export interface AlertTask {
  id: string;
  severity: string;
  message: string;
  entityKind: string;
  entityId: string;
  createdAt: string;
  status: string;
  metric?: string;
  metricValue?: number | null;
  threshold?: number | null;
  ruleId?: string | null;
}

export type TaskResolution = 'resolved' | 'ignored' | 'open';

export const alertKeys = {
  configs: ['alert-configs'] as const,
  inbox: ['alert-inbox'] as const,
};

export const alertEndpoints = {
  configs: endpoint<AlertRule[]>()('GET', '/ads/alert-configs'),
  create: endpoint<AlertRule, AlertRuleBody>()('POST', '/ads/alert-configs', {
    invalidates: [alertKeys.configs],
  }),
  update: endpoint<AlertRule, AlertRuleBody>()('PATCH', '/ads/alert-configs/{id}', {
    invalidates: [alertKeys.configs],
  }),
  inbox: endpoint<AlertTask[]>()('GET', '/ads/alert-inbox'),
  resolve: endpoint<AlertTask, { status: TaskResolution; reason: string }>()(
    'PATCH',
    '/ads/alert-inbox/{id}',
    { invalidates: [alertKeys.inbox] },
  ),
};

export const alertApi = {
  configs: (accountId: string) =>
    call(alertEndpoints.configs, { query: optionalQuery({ accountId }) }),
  create: (body: AlertRuleBody) => call(alertEndpoints.create, { body }),
  update: (id: string, body: AlertRuleBody) =>
    call(alertEndpoints.update, { params: { id }, body }),
  inbox: (accountId: string) => call(alertEndpoints.inbox, { query: optionalQuery({ accountId }) }),
  resolve: (id: string, status: TaskResolution, reason: string) =>
    call(alertEndpoints.resolve, { params: { id }, body: { status, reason } }),
};

export const alertQueries = {
  configs: (scopeKey: readonly unknown[], accountId: string | null) =>
    queryOptions({
      queryKey: [...alertKeys.configs, ...scopeKey],
      queryFn: () => alertApi.configs(accountId ?? ''),
      enabled: accountId !== null,
    }),
  inbox: (scopeKey: readonly unknown[], accountId: string | null) =>
    queryOptions({
      queryKey: [...alertKeys.inbox, ...scopeKey],
      queryFn: () => alertApi.inbox(accountId ?? ''),
      enabled: accountId !== null,
    }),
};
