import { describe, expect, it } from 'vitest';
import {
  chartRows,
  costPerClick,
  editBody,
  groupFigures,
  groupMoney,
  indexRows,
  readAllPages,
  rulesForCampaign,
  targetCounts,
} from './detailMath';

describe('group figures', () => {
  const group = { id: 'g1', amazonAdGroupId: 'A1' };
  it.each([
    [
      'sums rows named by id or Amazon id',
      [
        { dimension: 'g1', spend: 1.1, sales: 4 },
        { dimension: 'A1', spend: 2.2, sales: 6 },
      ],
      { spend: 3.3, sales: 10, acos: 3.3 / 10 },
    ],
    [
      'one row without spend makes spend unknown',
      [
        { dimension: 'g1', spend: 1.5, sales: 2 },
        { dimension: 'g1', sales: 1 },
      ],
      { spend: null, sales: 3, acos: null },
    ],
    [
      'spend with zero sales has no ACoS',
      [{ dimension: 'g1', spend: 10, sales: 0 }],
      { spend: 10, sales: 0, acos: null },
    ],
    [
      'no rows: unknown',
      [{ dimension: 'other', spend: 1, sales: 1 }],
      { spend: null, sales: null, acos: null },
    ],
    [
      'non-finite values count as missing',
      [{ dimension: 'g1', spend: Number.NaN, sales: 1 }],
      { spend: null, sales: 1, acos: null },
    ],
  ])('%s', (_, rows, expected) => {
    expect(groupFigures(group, indexRows(rows))).toEqual(expected);
  });

  it('adds cents exactly, so groups agree with the campaign total', () => {
    const rows = Array.from({ length: 10 }, () => ({ dimension: 'g1', spend: 0.1, sales: 0.2 }));
    expect(groupFigures(group, indexRows(rows))).toMatchObject({ spend: 1, sales: 2 });
  });

  it('formats in the user language with the currency code', () => {
    expect(groupMoney(1234.5, 'en-US', 'EUR')).toBe('1,234.50 EUR');
    expect(groupMoney(3, 'en-US', null)).toBe('3.00');
    expect(groupMoney(null, 'en-US', 'USD')).toBe('—');
  });
});

describe('report paging', () => {
  it('reads pages of 1000 until a short page', async () => {
    const offsets: number[] = [];
    const rows = await readAllPages(async (offset) => {
      offsets.push(offset);
      return Array.from({ length: offset < 2000 ? 1000 : 3 }, () => ({ dimension: 'g' }));
    });
    expect(offsets).toEqual([0, 1000, 2000]);
    expect(rows).toHaveLength(2003);
  });

  it('fails after 100 full pages', async () => {
    let calls = 0;
    await expect(
      readAllPages(async () => {
        calls += 1;
        return Array.from({ length: 1000 }, () => ({}));
      }),
    ).rejects.toThrow('Report pagination limit exceeded');
    expect(calls).toBe(100);
  });
});

describe('target counts and rules', () => {
  it('counts positive, non-archived keywords and targets per ad group', () => {
    const counts = targetCounts(
      [
        { adGroupId: 'g1', state: 'enabled' },
        { adGroupId: 'g1', state: 'ARCHIVED' },
        { adGroupId: 'g1', isNegative: true, state: 'enabled' },
        { adGroupId: 'g2', state: 'paused' },
      ],
      [{ adGroupId: 'g1', state: 'enabled', isNegative: false }],
    );
    expect(Object.fromEntries(counts)).toEqual({ g1: 2, g2: 1 });
  });

  it('keeps rules for every campaign or naming this one', () => {
    const rules = [
      { ruleName: 'all', scopeFilter: {} },
      { ruleName: 'none' },
      { ruleName: 'listed', scopeFilter: { campaignIds: ['9', '42'] } },
      { ruleName: 'this', scopeFilter: { campaignId: '42' } },
      { ruleName: 'other', scopeFilter: { campaignId: '7' } },
      { ruleName: 'others', scopeFilter: { campaignIds: ['7'] } },
    ];
    expect(rulesForCampaign(rules, '42').map((r) => r.ruleName)).toEqual([
      'all',
      'none',
      'listed',
      'this',
    ]);
  });
});

describe('figures and edits', () => {
  it('has no CPC without clicks or spend', () => {
    expect(costPerClick(10, 0)).toBeNull();
    expect(costPerClick(null, 5)).toBeNull();
    expect(costPerClick(10, 4)).toBe(2.5);
  });

  it.each([
    ['Name', '12.5', { campaignName: 'Name', budgetAmount: 12.5 }],
    ['  Trimmed  ', '3', { campaignName: 'Trimmed', budgetAmount: 3 }],
    ['Name', '', null],
    ['Name', '0', null],
    ['   ', '5', null],
    ['Name', 'abc', null],
  ])('edit %j / %j', (name, budget, expected) => {
    expect(editBody(name, budget)).toEqual(expected);
  });

  it('charts absent spend as 0 and absent sales as a gap', () => {
    expect(chartRows([{ date: '2024-05-01' }, { date: '2024-05-02', spend: 2, sales: 5 }])).toEqual(
      [
        { date: '2024-05-01', spend: 0, sales: null },
        { date: '2024-05-02', spend: 2, sales: 5 },
      ],
    );
  });
});
