import { describe, expect, it } from 'vitest';
import type { AutomationRule } from '../../foundation/api/catalogue';
import {
  addCondition,
  canAddCondition,
  checkDraft,
  conditionText,
  definitionOf,
  draftFromRule,
  draftFromTemplate,
  isBidStrategy,
  newDraft,
  nextEvaluation,
  TEMPLATES,
} from './model';

const labels: Record<string, string> = {
  'metrics.acos': 'ACoS',
  'ops.gt': '> greater than',
  'metrics.orders': 'Orders',
  'ops.eq': '= equal',
};
const t = (k: string) => labels[k] ?? k;

const rule = (over: Partial<AutomationRule>): AutomationRule => ({
  id: '1',
  ruleName: 'r',
  scopeKind: 'keyword',
  condition: {
    combinator: 'all',
    conditions: [{ metric: 'acos', operator: 'gt', threshold: 30 }],
    period_days: 7,
  },
  action: { kind: 'decrease_bid', params: { value: 10, dryRun: true, version: 2 } },
  isEnabled: false,
  updatedAt: 'v1',
  ...over,
});

describe('condition text', () => {
  it('joins with AND or OR and adds the lookback', () => {
    expect(conditionText(rule({}), t)).toBe('ACoS > greater than 30 (7d)');
    const any = rule({
      condition: {
        combinator: 'any',
        conditions: [
          { metric: 'acos', operator: 'gt', threshold: 30 },
          { metric: 'orders', operator: 'eq', threshold: 0 },
        ],
        period_days: 14,
      },
    });
    expect(conditionText(any, t)).toBe('ACoS > greater than 30 OR Orders = equal 0 (14d)');
  });
  it('reads an older rule holding one condition, with raw keys for unknown labels', () => {
    expect(
      conditionText(
        rule({ condition: { metric: 'roas' as never, operator: 'lt', threshold: 2 } }),
        t,
      ),
    ).toBe('roas lt 2');
    expect(
      draftFromRule(rule({ condition: { metric: 'clicks', operator: 'gte', threshold: 5 } })),
    ).toMatchObject({
      metric: 'clicks',
      operator: 'gte',
      threshold: '5',
      periodDays: '7',
      extra: [],
    });
  });
});

describe('next evaluation', () => {
  it('is the next whole UTC hour', () => {
    expect(new Date(nextEvaluation(Date.parse('2024-05-01T10:59:50Z'))).toISOString()).toBe(
      '2024-05-01T11:00:00.000Z',
    );
    expect(new Date(nextEvaluation(Date.parse('2024-05-01T11:00:20Z'))).toISOString()).toBe(
      '2024-05-01T12:00:00.000Z',
    );
  });
});

describe('editor checks', () => {
  const base = { ...newDraft('automation'), name: 'n' };
  it.each([
    [{ name: '   ' }, 'toast.enterRuleName'],
    [{ periodDays: '5' }, 'enter_a_valid_threshold_supported_lookback_windows_1_3_7_14_or_30_days'],
    [{ threshold: '-1' }, 'enter_a_valid_threshold_supported_lookback_windows_1_3_7_14_or_30_days'],
    [{ threshold: '' }, 'enter_a_valid_threshold_supported_lookback_windows_1_3_7_14_or_30_days'],
    [
      { scopeKind: 'campaign', action: 'increase_bid' },
      'campaigns_and_ad_groups_currently_support_only_the_pause_action',
    ],
    [{ name: '', periodDays: '5' }, 'toast.enterRuleName'], // first failing check wins
    [{ scopeKind: 'keyword', action: 'increase_bid' }, null],
  ])('%o → %s', (patch, problem) => {
    expect(checkDraft({ ...base, ...patch })).toBe(problem);
  });

  it('adds up to ten conditions in all, copying the main one', () => {
    let d = { ...base, threshold: '12.5' };
    for (let i = 0; i < 12; i++) d = addCondition(d);
    expect(d.extra).toHaveLength(9);
    expect(canAddCondition(d)).toBe(false);
    expect(definitionOf(d).condition.conditions).toHaveLength(10);
    expect(d.extra[0]).toEqual({ metric: 'acos', operator: 'gt', threshold: 12.5 });
    expect(canAddCondition({ ...base, threshold: 'x' })).toBe(false);
  });

  it('builds the definition the server expects from a template', () => {
    const liquidate = TEMPLATES.find((x) => x.id === 'liquidate')!;
    const def = definitionOf(
      { ...draftFromTemplate(liquidate, 'Liquidate'), campaignId: '42' },
      '7',
    );
    expect(def).toMatchObject({
      ruleName: 'Liquidate — ',
      scopeKind: 'campaign',
      scopeFilter: { accountId: '7', campaignId: '42' },
      condition: {
        combinator: 'all',
        conditions: [
          { metric: 'spend', operator: 'gt', threshold: 50 },
          { metric: 'orders', operator: 'eq', threshold: 0 },
        ],
        period_days: 7,
      },
      action: {
        kind: 'pause',
        params: {
          value: 10,
          protection: {
            minClicks: 1,
            maxChanges: 20,
            minBid: 0.02,
            maxBid: 10,
            maxAdjustmentPct: 20,
          },
        },
      },
      isEnabled: false,
    });
    expect(
      draftFromTemplate(
        TEMPLATES.find((x) => x.id === 'scale')!,
        'Scale',
      ).value,
    ).toBe('15');
  });
});

describe('bid strategies', () => {
  it('are keyword rules that change bids', () => {
    expect(isBidStrategy(rule({}))).toBe(true);
    expect(isBidStrategy(rule({ action: { kind: 'pause' } }))).toBe(false);
    expect(isBidStrategy(rule({ scopeKind: 'ad_group' }))).toBe(false);
    expect(isBidStrategy(rule({ action: { kind: 'adjust_bid' } }))).toBe(true);
  });
});
