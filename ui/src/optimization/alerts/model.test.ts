import { describe, expect, it } from 'vitest';
import type { AlertRule, AlertTask } from '../../foundation/api/catalogue';
import {
  canConfirmResolution,
  canSaveRule,
  filterTasks,
  formOf,
  overviewLink,
  ruleBody,
  statusLabel,
  statusTabs,
} from './model';

const rule: AlertRule = {
  id: '7',
  accountId: '3',
  ruleName: 'ACOS watch',
  metric: 'acos',
  operator: 'gt',
  threshold: 0.3,
  windowHours: 336,
  level: 'critical',
  enabled: true,
  channel: 'in_app',
};

describe('alert rule form', () => {
  it.each([
    ['0', true, true],
    ['0.30', true, true],
    ['-0.1', true, false],
    ['', true, false],
    ['  ', true, false],
    ['abc', true, false],
    ['1e3', true, true],
    ['5', false, false],
  ])('threshold %j with confirmation %s may save: %s', (threshold, confirmed, ok) => {
    expect(canSaveRule({ ...formOf(null), ruleName: 'Spend', threshold }, confirmed)).toBe(ok);
  });

  it('refuses a blank name and keeps loaded fields and the typed threshold text', () => {
    expect(canSaveRule({ ...formOf(rule), ruleName: '   ' }, true)).toBe(false);
    const body = ruleBody(
      { ...formOf(rule), threshold: '0.35', windowHours: '168' as unknown as number },
      '3',
    );
    expect(body).toMatchObject({
      id: '7',
      channel: 'in_app',
      threshold: '0.35',
      windowHours: 168,
      accountId: '3',
    });
    expect(formOf(null)).toMatchObject({
      metric: 'spend',
      operator: 'gt',
      threshold: 100,
      windowHours: 168,
      level: 'warning',
      enabled: true,
    });
  });
});

describe('alert inbox', () => {
  const task = (id: string, status: string, message = 'Spend high', entityId = '3'): AlertTask => ({
    id,
    status,
    message,
    entityId,
    entityKind: 'account',
    severity: 'warning',
    createdAt: '2026-03-01T00:00:00Z',
  });
  const tasks = [
    task('1', 'open'),
    task('2', 'acknowledged'),
    task('3', 'resolved', 'CTR low', 'camp-99'),
    task('4', 'ignored'),
    task('5', 'snoozed'),
  ];

  it.each([
    ['pending', '', ['1', '2']],
    ['resolved', '', ['3']],
    ['ignored', '', ['4']],
    ['all', '', ['1', '2', '3', '4', '5']],
    ['all', 'ctr', ['3']],
    ['all', 'CAMP-9', ['3']],
  ] as const)('tab %s with search %j lists %j', (tab, search, ids) => {
    expect(filterTasks(tasks, tab, search).map((t) => t.id)).toEqual(ids);
  });

  it('maps statuses to labels and offers "all" only in history mode', () => {
    expect(['open', 'acknowledged', 'resolved', 'ignored', 'snoozed'].map(statusLabel)).toEqual([
      'pending',
      'acknowledged',
      'resolved',
      'ignored',
      null,
    ]);
    expect(statusTabs('history')).toContain('all');
    expect(statusTabs('task')).not.toContain('all');
  });

  it('confirms a resolution only with manage rights and a note, or on reopen', () => {
    expect(canConfirmResolution(true, 'open', '')).toBe(true);
    expect(canConfirmResolution(true, 'resolved', '   ')).toBe(false);
    expect(canConfirmResolution(true, 'ignored', 'duplicate')).toBe(true);
    expect(canConfirmResolution(false, 'open', 'x')).toBe(false);
  });

  it('links the account overview with the scope dates and a 7d default window', () => {
    expect(overviewLink('3', '2026-03-01', '2026-03-07', null)).toBe(
      '/dashboard?overviewAccountId=3&from=2026-03-01&to=2026-03-07&attributionWindow=7d',
    );
  });
});
