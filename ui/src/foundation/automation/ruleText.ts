// How a saved automation rule reads outside its own page: its conditions as text, whether it
// runs live, and which campaigns it looks at. Shared by the rules page and the campaign detail.
import type { AutomationRule, RuleCondition } from '../api/catalogue';

/** The conditions of a rule, also of an older rule holding one condition directly. */
export function conditionsOf(rule: Pick<AutomationRule, 'condition'>): RuleCondition[] {
  const c = rule.condition as { conditions?: RuleCondition[] } & Partial<RuleCondition>;
  if (Array.isArray(c?.conditions)) return c.conditions;
  if (c && c.metric)
    return [
      { metric: c.metric, operator: c.operator ?? 'gt', threshold: Number(c.threshold ?? 0) },
    ];
  return [];
}

export const periodOf = (rule: Pick<AutomationRule, 'condition'>): number | undefined =>
  (rule.condition as { period_days?: number })?.period_days;

export const isLive = (r: AutomationRule) => r.action.params?.dryRun === false;

type T = (key: string) => string;
const labelOr = (t: T, key: string, raw: string) => {
  const text = t(key);
  return text && text !== key ? text : raw;
};

/** "ACoS > greater than 30 AND Clicks >= at least 5 (7d)". */
export function conditionText(rule: Pick<AutomationRule, 'condition'>, t: T): string {
  const c = rule.condition as { combinator?: string };
  const joiner = c?.combinator === 'any' ? ' OR ' : ' AND ';
  const parts = conditionsOf(rule).map(
    (x) =>
      `${labelOr(t, `metrics.${x.metric}`, x.metric)} ${labelOr(t, `ops.${x.operator}`, x.operator)} ${x.threshold}`,
  );
  const period = periodOf(rule);
  return parts.join(joiner) + (period !== undefined && period !== null ? ` (${period}d)` : '');
}

// Whether a rule looks at a campaign: it names the campaign, or it names none (account-wide).
export function appliesToCampaign(
  rule: Pick<AutomationRule, 'scopeFilter'>,
  campaignId: string,
): boolean {
  const f = rule.scopeFilter ?? {};
  const named = [...(f.campaignIds ?? []), ...(f.campaignId ? [f.campaignId] : [])];
  return named.length === 0 || named.includes(campaignId);
}
