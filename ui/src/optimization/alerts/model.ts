// Pure rules of the alert pages: the rule form and when it may be saved, the inbox's status tabs,
// search and labels, and when a resolution may be confirmed.
import type {
  AlertRule,
  AlertRuleBody,
  AlertTask,
  TaskResolution,
} from '../../foundation/api/catalogue';

export const METRICS = [
  'spend',
  'sales',
  'orders',
  'clicks',
  'impressions',
  'acos',
  'roas',
  'ctr',
  'cpc',
  'cvr',
] as const;
export const OPERATORS = ['gt', 'gte', 'lt', 'lte', 'eq'] as const;
export const LEVELS = ['info', 'warning', 'critical'] as const;
export const WINDOW_DAYS = [1, 7, 14, 30] as const;

/** Label keys ("ui" namespace); null: a literal label. */
export const METRIC_LABELS: Record<string, string | null> = {
  spend: 'spend',
  sales: 'ad_sales',
  orders: 'orders',
  clicks: 'clicks',
  impressions: 'impressions',
  acos: 'acos_ratio',
  roas: null,
  ctr: 'ctr_ratio',
  cpc: null,
  cvr: 'conversion_rate_ratio',
};
export const OPERATOR_LABELS: Record<string, string> = {
  gt: 'greater_than',
  gte: 'greater_than_or_equal_to',
  lt: 'less_than',
  lte: 'less_than_or_equal_to',
  eq: 'equal_to',
};

export function metricLabel(metric: string, t: (key: string) => string): string {
  const key = METRIC_LABELS[metric];
  if (key === undefined) return metric;
  return key === null ? metric.toUpperCase() : t(key);
}

/** The form: every loaded field travels back; the threshold is the typed text or the loaded value. */
export interface RuleForm {
  ruleName: string;
  metric: string;
  operator: string;
  threshold: string | number;
  windowHours: number;
  level: string;
  enabled: boolean;
  id?: string;
  [field: string]: unknown;
}

export const RULE_DEFAULTS: RuleForm = {
  ruleName: '',
  metric: 'spend',
  operator: 'gt',
  threshold: 100,
  windowHours: 168,
  level: 'warning',
  enabled: true,
};

export function formOf(rule: AlertRule | null): RuleForm {
  return rule ? { ...RULE_DEFAULTS, ...rule } : { ...RULE_DEFAULTS };
}

export function thresholdNumber(value: string | number): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  const text = value.trim();
  if (text === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

export function canSaveRule(form: RuleForm, confirmed: boolean): boolean {
  if (!confirmed || form.ruleName.trim() === '') return false;
  const n = thresholdNumber(form.threshold);
  return n !== null && n >= 0;
}

export function ruleBody(form: RuleForm, accountId: string): AlertRuleBody {
  return { ...form, windowHours: Number(form.windowHours), accountId };
}

export type InboxMode = 'task' | 'history';
export type StatusTab = 'all' | 'pending' | 'resolved' | 'ignored';

export function statusTabs(mode: InboxMode): StatusTab[] {
  return mode === 'history'
    ? ['all', 'pending', 'resolved', 'ignored']
    : ['pending', 'resolved', 'ignored'];
}
export const defaultTab = (mode: InboxMode): StatusTab => (mode === 'history' ? 'all' : 'pending');

/** The label key of a task status; unknown statuses show raw (null). */
export function statusLabel(status: string): string | null {
  if (status === 'open') return 'pending';
  if (status === 'acknowledged' || status === 'resolved' || status === 'ignored') return status;
  return null;
}

export function inTab(tab: StatusTab, status: string): boolean {
  if (tab === 'all') return true;
  if (tab === 'pending') return status === 'open' || status === 'acknowledged';
  return status === tab;
}

export function filterTasks(
  tasks: readonly AlertTask[],
  tab: StatusTab,
  search: string,
): AlertTask[] {
  const needle = search.trim().toLowerCase();
  return tasks.filter(
    (task) =>
      inTab(tab, task.status) &&
      (needle === '' ||
        task.message.toLowerCase().includes(needle) ||
        String(task.entityId).toLowerCase().includes(needle)),
  );
}

export function severityColor(severity: string): string {
  if (severity === 'critical' || severity === 'high') return 'red';
  if (severity === 'warning') return 'yellow';
  return 'gray';
}

export function canConfirmResolution(
  canManage: boolean,
  choice: TaskResolution,
  note: string,
): boolean {
  return canManage && (choice === 'open' || note.trim() !== '');
}

export function overviewLink(
  accountId: string,
  from: string | null | undefined,
  to: string | null | undefined,
  window: string | null | undefined,
): string {
  const q = new URLSearchParams({ overviewAccountId: accountId });
  if (from) q.set('from', from);
  if (to) q.set('to', to);
  q.set('attributionWindow', window || '7d');
  return `/dashboard?${q.toString()}`;
}

/** A timestamp as a local date-time in the zone (UTC when unknown), in the UI language. */
export function evidenceTime(
  iso: string,
  zone: string | null | undefined,
  language: string,
): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  try {
    return date.toLocaleString(language, { timeZone: zone || 'UTC', hour12: false });
  } catch {
    return date.toLocaleString(language, { timeZone: 'UTC', hour12: false });
  }
}
