// The rules of the automation page that need no screen: defaults, templates, the editor's
// checks, the definition it sends, condition texts and the next evaluation time.
import type {
  ActionKind,
  AutomationRule,
  MetricKey,
  OperatorKey,
  Protection,
  RuleCondition,
  RuleDefinition,
  ScopeKind,
} from '../../foundation/api/catalogue';
import { conditionsOf, periodOf } from '../../foundation/automation/ruleText';

export {
  appliesToCampaign,
  conditionsOf,
  conditionText,
  isLive,
  periodOf,
} from '../../foundation/automation/ruleText';

export type PageMode = 'automation' | 'bidding';

export const SCOPES: ScopeKind[] = ['campaign', 'ad_group', 'keyword'];
export const METRICS: MetricKey[] = ['acos', 'spend', 'clicks', 'orders', 'ctr', 'impressions'];
export const OPERATORS: OperatorKey[] = ['gt', 'gte', 'lt', 'lte', 'eq'];
export const ACTIONS: ActionKind[] = ['pause', 'adjust_bid', 'increase_bid', 'decrease_bid'];
export const PERIODS = [1, 3, 7, 14, 30];
export const MAX_CONDITIONS = 10;

export const DEFAULT_PROTECTION: Protection = {
  minClicks: 1,
  minSpend: 0,
  cooldownHours: 24,
  maxChanges: 20,
  minBid: 0.02,
  maxBid: 10,
  maxAdjustmentPct: 20,
};

/** The editor's fields; numbers stay text while typed. */
export interface Draft {
  name: string;
  campaignId: string; // '' = all campaigns
  campaignIds?: string[]; // kept from a rule that names several campaigns
  scopeKind: ScopeKind | string;
  metric: MetricKey;
  operator: OperatorKey;
  threshold: string;
  periodDays: string;
  action: ActionKind | string;
  value: string;
  combinator: 'all' | 'any';
  extra: RuleCondition[];
  protection: Record<keyof Protection, string>;
}

const protectionText = (p: Partial<Protection> = {}): Record<keyof Protection, string> => {
  const out = {} as Record<keyof Protection, string>;
  for (const key of Object.keys(DEFAULT_PROTECTION) as (keyof Protection)[])
    out[key] = String(p[key] ?? DEFAULT_PROTECTION[key]);
  return out;
};

export function newDraft(mode: PageMode): Draft {
  return {
    name: '',
    campaignId: '',
    scopeKind: mode === 'bidding' ? 'keyword' : 'campaign',
    metric: 'acos',
    operator: 'gt',
    threshold: '30',
    periodDays: '7',
    action: mode === 'bidding' ? 'decrease_bid' : 'pause',
    value: '10',
    combinator: 'all',
    extra: [],
    protection: protectionText(),
  };
}

export interface Template {
  id: 'launch' | 'scale' | 'liquidate';
  scopeKind: ScopeKind;
  metric: MetricKey;
  operator: OperatorKey;
  threshold: number;
  periodDays: number;
  action: ActionKind;
  value: number;
  extra: RuleCondition[];
}

export const TEMPLATES: Template[] = [
  {
    id: 'launch',
    scopeKind: 'keyword',
    metric: 'acos',
    operator: 'lte',
    threshold: 60,
    periodDays: 3,
    action: 'increase_bid',
    value: 10,
    extra: [],
  },
  {
    id: 'scale',
    scopeKind: 'keyword',
    metric: 'acos',
    operator: 'gt',
    threshold: 30,
    periodDays: 7,
    action: 'decrease_bid',
    value: 15,
    extra: [],
  },
  {
    id: 'liquidate',
    scopeKind: 'campaign',
    metric: 'spend',
    operator: 'gt',
    threshold: 50,
    periodDays: 7,
    action: 'pause',
    value: 10,
    extra: [{ metric: 'orders', operator: 'eq', threshold: 0 }],
  },
];

export function draftFromTemplate(t: Template, label: string): Draft {
  return {
    ...newDraft('automation'),
    name: `${label} — `,
    scopeKind: t.scopeKind,
    metric: t.metric,
    operator: t.operator,
    threshold: String(t.threshold),
    periodDays: String(t.periodDays),
    action: t.action,
    value: String(t.value),
    extra: t.extra.map((c) => ({ ...c })),
  };
}

export function draftFromRule(rule: AutomationRule): Draft {
  const [first, ...rest] = conditionsOf(rule);
  const filter = rule.scopeFilter ?? {};
  return {
    name: rule.ruleName,
    campaignId: filter.campaignId ?? '',
    campaignIds: filter.campaignIds,
    scopeKind: rule.scopeKind,
    metric: first?.metric ?? 'acos',
    operator: first?.operator ?? 'gt',
    threshold: String(first?.threshold ?? 30),
    periodDays: String(periodOf(rule) ?? 7),
    action: rule.action.kind,
    value: String(rule.action.params?.value ?? 10),
    combinator: (rule.condition as { combinator?: 'all' | 'any' }).combinator ?? 'all',
    extra: rest,
    protection: protectionText(rule.action.params?.protection),
  };
}

const finiteAtLeastZero = (text: string) =>
  text.trim() !== '' && Number.isFinite(Number(text)) && Number(text) >= 0;

/** Whether the main condition can be kept and another added. */
export const canAddCondition = (d: Draft) =>
  d.extra.length < MAX_CONDITIONS - 1 && finiteAtLeastZero(d.threshold);

export function addCondition(d: Draft): Draft {
  if (!canAddCondition(d)) return d;
  return {
    ...d,
    extra: [...d.extra, { metric: d.metric, operator: d.operator, threshold: Number(d.threshold) }],
  };
}

export type DraftProblem =
  | 'toast.enterRuleName'
  | 'enter_a_valid_threshold_supported_lookback_windows_1_3_7_14_or_30_days'
  | 'campaigns_and_ad_groups_currently_support_only_the_pause_action';

/** The editor's three checks, in order; the first that fails. */
export function checkDraft(d: Draft): DraftProblem | null {
  if (!d.name.trim()) return 'toast.enterRuleName';
  if (!PERIODS.includes(Number(d.periodDays)) || !finiteAtLeastZero(d.threshold))
    return 'enter_a_valid_threshold_supported_lookback_windows_1_3_7_14_or_30_days';
  if (d.scopeKind !== 'keyword' && d.action !== 'pause')
    return 'campaigns_and_ad_groups_currently_support_only_the_pause_action';
  return null;
}

export function definitionOf(d: Draft, accountId?: string): RuleDefinition {
  const protection = {} as Protection;
  for (const key of Object.keys(DEFAULT_PROTECTION) as (keyof Protection)[])
    protection[key] = Number(d.protection[key]);
  const scopeFilter: RuleDefinition['scopeFilter'] = {};
  if (accountId) scopeFilter.accountId = accountId;
  if (d.campaignId) scopeFilter.campaignId = d.campaignId;
  else if (d.campaignIds?.length) scopeFilter.campaignIds = d.campaignIds;
  return {
    ruleName: d.name,
    scopeKind: d.scopeKind as ScopeKind,
    scopeFilter,
    condition: {
      combinator: d.combinator,
      conditions: [
        { metric: d.metric, operator: d.operator, threshold: Number(d.threshold) },
        ...d.extra,
      ],
      period_days: Number(d.periodDays),
    },
    action: { kind: d.action as ActionKind, params: { value: Number(d.value), protection } },
    isEnabled: false,
  };
}

export const isBidAction = (kind: string) =>
  kind === 'adjust_bid' || kind === 'increase_bid' || kind === 'decrease_bid';

/** Bid strategies: keyword rules whose action changes a bid. */
export const isBidStrategy = (r: Pick<AutomationRule, 'scopeKind' | 'action'>) =>
  r.scopeKind === 'keyword' && isBidAction(r.action.kind);

export const canChangeMode = (r: AutomationRule) => r.action.params?.version === 2;

export type Tone = 'danger' | 'success' | 'warning' | 'neutral';
export function actionTone(kind: string): Tone {
  if (kind === 'pause') return 'danger';
  if (kind.includes('increase') || kind === 'adjust_bid') return 'success';
  if (kind.includes('decrease')) return 'warning';
  return 'neutral';
}

const HOUR_MS = 3_600_000;
/** The next evaluation: the next whole UTC hour after now. */
export const nextEvaluation = (nowMs: number) => Math.floor(nowMs / HOUR_MS) * HOUR_MS + HOUR_MS;
