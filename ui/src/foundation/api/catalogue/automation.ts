// Automation rules and bid strategies: the rules of an account, their executions and the
// read-only preview and backtest.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export type ScopeKind = 'campaign' | 'ad_group' | 'keyword' | 'target';
export type MetricKey = 'acos' | 'spend' | 'clicks' | 'orders' | 'ctr' | 'impressions';
export type OperatorKey = 'gt' | 'gte' | 'lt' | 'lte' | 'eq';
export type ActionKind = 'pause' | 'adjust_bid' | 'increase_bid' | 'decrease_bid' | 'negate';

export interface RuleCondition {
  metric: MetricKey;
  operator: OperatorKey;
  threshold: number;
}

export interface Protection {
  minClicks: number;
  minSpend: number;
  cooldownHours: number;
  maxChanges: number;
  minBid: number;
  maxBid: number;
  maxAdjustmentPct: number;
}

export interface RuleDefinition {
  ruleName: string;
  scopeKind: ScopeKind;
  scopeFilter: { accountId?: string; campaignId?: string; campaignIds?: string[] };
  condition: { combinator: 'all' | 'any'; conditions: RuleCondition[]; period_days: number };
  action: { kind: ActionKind; params: { value: number; protection: Protection } };
  isEnabled: false;
}

/** A rule as listed; older rules hold one condition directly in `condition`. */
export interface AutomationRule {
  id: string;
  ruleName: string;
  scopeKind: ScopeKind | string;
  scopeFilter?: { accountId?: string; campaignId?: string; campaignIds?: string[] } | null;
  condition:
    | { combinator?: 'all' | 'any'; conditions?: RuleCondition[]; period_days?: number }
    | (Partial<RuleCondition> & { period_days?: number });
  action: {
    kind: ActionKind | string;
    params?: {
      value?: number;
      protection?: Partial<Protection>;
      dryRun?: boolean;
      version?: number;
    };
  };
  isEnabled: boolean;
  lastRunAt?: string | null;
  lastRunStatus?: string | null;
  updatedAt: string;
}

export type ExecutionStatus =
  | 'pending'
  | 'unknown'
  | 'confirmed'
  | 'failed'
  | 'skipped'
  | 'reconciled_match'
  | 'reconciled_different';

export interface ObjectValues {
  state?: string | null;
  bid?: number | null;
}

export interface RuleExecution {
  id: string;
  entityId: string;
  ruleName?: string | null;
  performedAt: string;
  afterData: {
    objectName?: string;
    objectId?: string;
    patch?: ObjectValues;
    observed?: ObjectValues | null;
    status?: ExecutionStatus | string;
    reason?: string;
  };
}

export interface EvaluationHit {
  entityId: string;
  name?: string;
  before?: number | null;
  after?: number | null;
  limited?: boolean;
  blockedReason?: string;
}

export interface Evaluation {
  affectedCount: number;
  totalChecked: number;
  action: string;
  hits: EvaluationHit[];
}

export interface BacktestChange {
  entityId: string;
  name: string;
  at: string;
  before: number | null;
  after: number | null;
  limited: boolean;
}

export interface Projected {
  spend: number;
  sales: number;
  orders: number;
  estimate: boolean;
}

export interface BacktestDay {
  date: string;
  checked: number;
  matched: number;
  changes: BacktestChange[];
  blocked: Record<string, number>;
  projected: Projected;
}

export interface Backtest {
  action: string;
  from: string;
  to: string;
  currency: string;
  days: BacktestDay[];
  totals: {
    changes: number;
    objects: number;
    blocked: Record<string, number>;
    projected: Projected;
  };
}

export type RulePatch =
  | { isEnabled: boolean; expectedVersion: string; confirmed?: true }
  | { definition: RuleDefinition; expectedVersion: string }
  | { mode: 'live' | 'dry_run'; isEnabled: boolean; confirmed: true; expectedVersion: string };

export const automationKeys = {
  rules: ['automation-rules'] as const,
  executions: ['automation-executions'] as const,
  campaigns: ['rule-campaigns'] as const,
};

export const automationEndpoints = {
  list: endpoint<AutomationRule[]>()('GET', '/ads/automation-rules'),
  create: endpoint<AutomationRule, RuleDefinition>()('POST', '/ads/automation-rules', {
    invalidates: [automationKeys.rules],
  }),
  update: endpoint<AutomationRule, RulePatch>()('PATCH', '/ads/automation-rules/{id}', {
    invalidates: [automationKeys.rules],
  }),
  remove: endpoint<void>()('DELETE', '/ads/automation-rules/{id}', {
    invalidates: [automationKeys.rules],
  }),
  evaluate: endpoint<Evaluation>()('POST', '/ads/automation-rules/{id}/evaluate'),
  backtest: endpoint<Backtest, { days: number }>()('POST', '/ads/automation-rules/{id}/backtest'),
  backtestDraft: endpoint<
    Backtest,
    { accountId: string; definition: RuleDefinition; days: number }
  >()('POST', '/ads/automation-rules/backtest'),
  executions: endpoint<RuleExecution[]>()('GET', '/ads/automation-rules/executions'),
  reconcile: endpoint<RuleExecution, { confirmed: true }>()(
    'POST',
    '/ads/automation-rules/{ruleId}/executions/{executionId}/reconcile',
    { invalidates: [automationKeys.rules, automationKeys.executions] },
  ),
  campaigns: endpoint<
    | { id: string | number; campaignName?: string }[]
    | { data?: { id: string | number; campaignName?: string }[] }
  >()('GET', '/ads/campaigns'),
};

export const automationApi = {
  list: (accountId: string) =>
    call(automationEndpoints.list, { query: optionalQuery({ accountId }) }),
  create: (definition: RuleDefinition) => call(automationEndpoints.create, { body: definition }),
  update: (id: string, body: RulePatch) =>
    call(automationEndpoints.update, { params: { id }, body }),
  remove: (id: string) => call(automationEndpoints.remove, { params: { id } }),
  evaluate: (id: string) => call(automationEndpoints.evaluate, { params: { id } }),
  backtest: (id: string, days: number) =>
    call(automationEndpoints.backtest, { params: { id }, body: { days } }),
  backtestDraft: (accountId: string, definition: RuleDefinition, days: number) =>
    call(automationEndpoints.backtestDraft, { body: { accountId, definition, days } }),
  executions: (accountId: string) =>
    call(automationEndpoints.executions, { query: optionalQuery({ accountId }) }),
  reconcile: (ruleId: string, executionId: string) =>
    call(automationEndpoints.reconcile, {
      params: { ruleId, executionId },
      body: { confirmed: true },
    }),
  campaigns: async (accountId: string) => {
    const answer = await call(automationEndpoints.campaigns, {
      query: optionalQuery({ accountId }),
    });
    const list = Array.isArray(answer) ? answer : (answer.data ?? []);
    return list.map((c) => ({ id: String(c.id), campaignName: c.campaignName ?? String(c.id) }));
  },
};
