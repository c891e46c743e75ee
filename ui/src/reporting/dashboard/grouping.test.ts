import { describe, expect, it } from 'vitest';
import type { OverviewAccount } from '../../foundation/api/catalogue/overview';
import { buildGroups } from './grouping';
import { formatCount, formatMoney, formatPercent, formatRoas } from './formatters';
import { isValidPeriod, readState } from './period';

function account(
  id: string,
  currency: string | null,
  days: [string, number, number | null][],
): OverviewAccount {
  const timeSeries = days.map(([date, spend, sales]) => ({
    date,
    impressions: 100,
    clicks: 10,
    spend,
    sales,
    orders: sales === null ? null : 1,
  }));
  const sum = (f: (p: (typeof timeSeries)[number]) => number | null) =>
    timeSeries.reduce<number | null>((t, p) => (t === null || f(p) === null ? null : t + f(p)!), 0);
  return {
    accountId: id,
    accountName: `Shop ${id}`,
    profileId: `p${id}`,
    currency,
    timezone: null,
    summary: {
      impressions: 100 * days.length,
      clicks: 10 * days.length,
      spend: sum((p) => p.spend)!,
      sales: sum((p) => p.sales),
      orders: sum((p) => p.orders),
      acos: null,
      roas: null,
      ctr: null,
      timeSeries,
      topCampaigns: [{ campaignId: `c${id}`, campaignName: `C${id}`, spend: 5 * Number(id), sales: 0, clicks: 3 }],
    },
  };
}

describe('currency groups', () => {
  it('never adds across currencies; an unknown currency is a group of its own', () => {
    const groups = buildGroups([
      account('1', 'USD', [['2024-05-02', 10, 40]]),
      account('2', 'EUR', [['2024-05-01', 7, 7]]),
      account('3', 'USD', [['2024-05-01', 5, 10]]),
      account('4', null, [['2024-05-01', 1, 1]]),
      account('5', null, [['2024-05-01', 2, 2]]),
    ]);
    expect(groups.map((g) => g.key)).toEqual(['USD', 'EUR', 'unknown:4', 'unknown:5']);
    const usd = groups[0];
    expect(usd.totals).toMatchObject({ spend: 15, sales: 50, orders: 2, acos: 15 / 50, roas: 50 / 15 });
    expect(usd.trend.map((b) => [b.date, b.spend])).toEqual([
      ['2024-05-01', 5],
      ['2024-05-02', 10],
    ]);
    expect(usd.campaigns.map((c) => [c.campaignId, c.accountId])).toEqual([
      ['c3', '3'],
      ['c1', '1'],
    ]);
    expect(usd.cpc).toBe(15 / 20);
    expect(usd.cvr).toBe(2 / 20);
  });

  it('one member without the window makes sales, orders and their ratios unknown', () => {
    const [g] = buildGroups([
      account('1', 'USD', [['2024-05-01', 10, 40]]),
      account('2', 'USD', [['2024-05-01', 10, null]]),
    ]);
    expect(g.totals).toMatchObject({ spend: 20, sales: null, orders: null, acos: null, roas: null });
    expect(g.trend[0].sales).toBeNull();
    expect(g.cvr).toBeNull();
    expect(g.cpc).toBe(1);
  });

  it('a member without reports is named and turns off CPC and CVR', () => {
    const [g] = buildGroups([account('1', 'USD', [['2024-05-01', 10, 40]]), account('2', 'USD', [])]);
    expect(g.withoutReports.map((a) => a.accountId)).toEqual(['2']);
    expect([g.cpc, g.cvr]).toEqual([null, null]);
    expect(g.totals.spend).toBe(10);
  });
});

describe('formatting never raises', () => {
  it.each([
    [formatMoney(1234.5, 'USD', 'en-US'), '$1,234.50'],
    [formatMoney(12, 'JPY', 'en-US'), '¥12.00'],
    [formatMoney(12, 'JPY', 'en-US', true), '¥12'],
    [formatMoney(12.5, null, 'en-US'), '12.50 · —'],
    [formatMoney(12.5, 'NOT A CODE', 'en-US'), '12.50 · —'],
    [formatMoney(null, 'USD', 'en-US'), '—'],
    [formatMoney(Number.NaN, 'USD', 'en-US'), '—'],
    [formatPercent(0.12345), '12.35%'],
    [formatPercent(Infinity), '—'],
    [formatRoas(2), '2.00'],
    [formatCount(12345, 'en-US'), '12,345'],
    [formatCount(12345, 'xx-invalid-locale-$$'), '12,345'],
    [formatCount(undefined, 'en-US'), '—'],
  ])('%s', (got, want) => expect(got).toBe(want));
});

describe('period', () => {
  it.each([
    [{ from: '2024-05-01', to: '2024-05-07', attributionWindow: '14d' }, true],
    [{ from: '2024-05-07', to: '2024-05-07', attributionWindow: '1d' }, true],
    [{ from: '2024-02-30', to: '2024-03-07', attributionWindow: '14d' }, false],
    [{ from: '2024-5-01', to: '2024-05-07', attributionWindow: '14d' }, false],
    [{ from: '2024-05-08', to: '2024-05-07', attributionWindow: '14d' }, false],
    [{ from: '2024-05-01', to: '2024-05-07', attributionWindow: '3d' }, false],
  ])('%o valid: %s', (p, ok) => expect(isValidPeriod(p)).toBe(ok));

  it('defaults to the last seven completed Los Angeles days at 14d, all shops, performance', () => {
    // 06:00 UTC on May 20th is still May 19th in Los Angeles.
    const s = readState(new URLSearchParams('view=other'), new Date('2024-05-20T06:00:00Z'));
    expect(s).toEqual({
      view: 'performance',
      from: '2024-05-12',
      to: '2024-05-18',
      attributionWindow: '14d',
      accountId: null,
    });
  });
});
