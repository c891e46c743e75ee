import { describe, expect, it } from 'vitest';
import type { BudgetAccount, BudgetRow, TodayAccount } from '../../../foundation/api/catalogue/monitoring';
import { budgetFigures, issueQueue, queueEmptyText } from './budgetModel';
import { formatImportTime, importMillis, kindsText, todayGroups } from './todayModel';

const today = (id: string, currency: string | null, status: TodayAccount['status'], spend: number | null): TodayAccount => ({
  accountId: id,
  accountName: id,
  currency,
  status,
  metrics: spend === null ? null : { spend, sales: spend * 2, orders: 1, clicks: 10, impressions: 100 },
  siteDate: '2024-05-20',
  timezone: 'America/Los_Angeles',
  lastImportedAt: null,
  receivedKinds: [],
});

describe('today totals', () => {
  it('sums shops with figures; ratios wait until every shop reported', () => {
    const [usd, eur] = todayGroups([
      today('a', 'USD', 'reported', 10),
      today('b', 'USD', 'partial', 5),
      today('c', 'USD', 'pending', null),
      today('d', 'EUR', 'reported', 4),
    ]);
    expect(usd).toMatchObject({ available: 2, complete: false });
    expect(usd.members).toHaveLength(3);
    expect(usd.sums).toEqual({ spend: 15, sales: 30, orders: 2, clicks: 20, impressions: 200 });
    expect(usd.ratios).toEqual({ acos: null, roas: null, ctr: null, cpc: null, cvr: null });
    expect(eur.ratios).toMatchObject({ acos: 0.5, roas: 2, ctr: 0.1, cpc: 0.4, cvr: 0.1 });
  });

  it('a group with no figures at all has unknown sums, not zero', () => {
    const [g] = todayGroups([today('a', null, 'pending', null)]);
    expect(g.key).toBe('unknown:a');
    expect(g.sums.spend).toBeNull();
  });

  it('reads import times in seconds, milliseconds or ISO text alike', () => {
    const iso = '2024-05-20T15:30:00.000Z';
    const ms = Date.parse(iso);
    expect(importMillis(ms / 1000)).toBe(ms);
    expect(importMillis(ms)).toBe(ms);
    expect(importMillis(iso)).toBe(ms);
    expect(formatImportTime(ms / 1000, 'Asia/Tokyo', 'en-US')).toBe(formatImportTime(iso, 'Asia/Tokyo', 'en-US'));
    expect(formatImportTime('not a time', null, 'en-US')).toBe('—');
    expect(formatImportTime(iso, 'No/Such_Zone', 'en-US')).toBe(formatImportTime(iso, 'UTC', 'en-US'));
    expect(kindsText(['sp_campaigns', 'sd_campaigns'])).toBe('SP / SD');
    expect(kindsText([])).toBe('—');
  });
});

const row = (localId: string, extra: Partial<BudgetRow>): BudgetRow => ({
  localId,
  campaignName: localId,
  adType: 'sp',
  budget: 10,
  usagePercent: 50,
  evaluatedAt: null,
  freshness: 'fresh',
  ...extra,
});
const shop = (rows: BudgetRow[], extra: Partial<BudgetAccount> = {}): BudgetAccount => ({
  accountId: '1',
  shopName: 'Shop',
  currency: 'USD',
  timezone: null,
  status: 'available',
  coverage: { total: rows.length, sampled: rows.length, fresh: rows.length },
  receivedAt: null,
  rows,
  ...extra,
});

describe('delivery queue', () => {
  it('orders by urgency, leaves out paused and unknown, and counts what was assessed', () => {
    const s = shop([
      row('budget', { deliveryIssue: 'campaign_budget' }),
      row('pay', { deliveryIssue: 'payment' }),
      row('paused', { deliveryIssue: 'paused' }),
      row('unknown', { deliveryIssue: 'unknown' }),
    ]);
    expect(issueQueue([s]).map((q) => q.row.localId)).toEqual(['pay', 'budget']);
    expect(budgetFigures([s])).toMatchObject({ exhausted: 1, assessed: 3, rows: 4 });
    expect(queueEmptyText([s])).toBe('deliveryPending');
  });

  it('a campaign seen serving counts as assessed, so an all-clear can be said', () => {
    const serving = shop([
      row('a', { delivery: { servingStatus: 'CAMPAIGN_STATUS_ENABLED', observedAt: null } }),
      row('b', { delivery: { servingStatus: 'CAMPAIGN_STATUS_ENABLED', observedAt: null } }),
    ]);
    expect(budgetFigures([serving])).toMatchObject({ exhausted: 0, assessed: 2 });
    expect(queueEmptyText([serving])).toBe('noKnownIssues');
    // Without any serving status nothing was assessed: no out-of-budget count, no all-clear.
    const silent = shop([row('a', {})]);
    expect(budgetFigures([silent]).exhausted).toBeNull();
    expect(queueEmptyText([silent])).toBe('deliveryPending');
  });

  it('fresh snapshots only when every shop reports coverage', () => {
    expect(budgetFigures([shop([row('a', {})]), shop([], { coverage: undefined, status: 'initializing' })])).toMatchObject({
      fresh: null,
      gaps: 1,
    });
  });
});
