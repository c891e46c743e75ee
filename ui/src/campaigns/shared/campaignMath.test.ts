import { describe, expect, it } from 'vitest';
import { fixedPrefill, newBid, placementValue, roundCents, type BidInputs } from './bidMath';
import { parseBudgetEntry } from './budgetEntry';
import { formatBudget, formatMoneyIn } from './money';
import { countOutcomes, outcomeColor, outcomeOf, outcomeTextKey, settledItem } from './outcome';

const bid = (over: Partial<BidInputs>): number | null =>
  newBid({
    mode: 'fixed',
    currentBid: 1,
    currentAcos: null,
    fixedText: '',
    direction: 'down',
    percentText: '10',
    targetAcosText: '25',
    ...over,
  });

describe('bid maths', () => {
  it.each<[string, Partial<BidInputs>, number | null]>([
    ['fixed value as entered', { fixedText: '0.75' }, 0.75],
    ['fixed value not a number', { fixedText: 'abc' }, null],
    ['fixed value of 0 is no bid', { fixedText: '0' }, null],
    ['fixed value below 0 is no bid', { fixedText: '-1' }, null],
    ['fixed value below the floor is allowed', { fixedText: '0.01' }, 0.01],
    ['10 % up', { mode: 'percent', direction: 'up', currentBid: 1 }, 1.1],
    [
      '50 % down stays at the floor',
      { mode: 'percent', percentText: '50', currentBid: 0.02 },
      0.02,
    ],
    ['percent without a current bid', { mode: 'percent', currentBid: 0 }, null],
    ['percent not a number', { mode: 'percent', percentText: 'x' }, null],
    ['target ACoS 25 % of 50 % halves 1.00', { mode: 'acos', currentAcos: 0.5 }, 0.5],
    ['target ACoS floors at 0.02', { mode: 'acos', currentBid: 0.03, currentAcos: 5 }, 0.02],
    ['target ACoS without current ACoS', { mode: 'acos', currentAcos: null }, null],
    ['target ACoS with zero ACoS', { mode: 'acos', currentAcos: 0 }, null],
    ['target ACoS of 0', { mode: 'acos', currentAcos: 0.5, targetAcosText: '0' }, null],
    ['target ACoS without current bid', { mode: 'acos', currentBid: 0, currentAcos: 0.5 }, null],
  ])('%s', (_, over, expected) => {
    const got = bid(over);
    if (expected === null) expect(got).toBeNull();
    else expect(roundCents(got!)).toBe(expected);
  });

  it('prefills 0.50 without a current bid and the bid in cents otherwise', () => {
    expect(fixedPrefill(0)).toBe('0.50');
    expect(fixedPrefill(1.2)).toBe('1.20');
  });

  it.each([
    ['950', 900],
    ['abc', 0],
    ['-5', 0],
    ['', 0],
    ['35', 35],
    [120, 120],
  ] as const)('placement %s is sent as %s', (text, expected) => {
    expect(placementValue(text)).toBe(expected);
  });

  it('rounds to cents', () => {
    expect(roundCents(1.005 + 0.0000001)).toBe(1.01);
    expect(roundCents(0.333333)).toBe(0.33);
  });
});

describe('budget entry', () => {
  it.each([
    ['10', 10],
    ['10.5', 10.5],
    ['10.50', 10.5],
    ['0', null],
    ['-5', null],
    ['10.505', null],
    ['1e3', null],
    ['', null],
    [' 10', null],
    ['10.', null],
    ['+10', null],
    ['0.00', null],
  ])('%j reads as %s', (text, expected) => {
    expect(parseBudgetEntry(text)).toBe(expected);
  });

  it('takes whole amounts only for a currency without decimals', () => {
    expect(parseBudgetEntry('1500', 0)).toBe(1500);
    expect(parseBudgetEntry('1500.5', 0)).toBeNull();
  });
});

describe('money in the account currency', () => {
  it.each([
    [1234.5, 'USD', '$1,234.50'],
    [1234.5, null, '$1,234.50'],
    [1234.5, 'EUR', '€1,234.50'],
    [1234.5, 'GBP', '£1,234.50'],
    [1234, 'JPY', '¥1,234'],
    [12, 'CAD', 'CA$12.00'],
    ['7.1', 'USD', '$7.10'],
    [null, 'USD', '—'],
    [Number.NaN, 'USD', '—'],
  ])('%s %s → %s', (value, currency, expected) => {
    expect(formatMoneyIn(value, currency)).toBe(expected);
  });

  it.each([
    [12, 'USD', '12.00 USD'],
    ['12.5', null, '12.50 USD'],
    [20, 'EUR', '20.00 EUR'],
    [1500, 'JPY', '1500 JPY'],
    [null, 'USD', '-'],
    ['', 'EUR', '-'],
  ])('budget %s %s → %s', (value, currency, expected) => {
    expect(formatBudget(value, currency)).toBe(expected);
  });
});

describe('per-item outcomes', () => {
  it.each([
    ['succeeded', true, 'confirmed', 'budget.succeeded', 'green'],
    ['succeeded', false, 'localOnly', 'budget.localOnly', 'yellow'],
    ['failed', false, 'failed', 'budget.failed', 'yellow'],
    ['skipped', false, 'skipped', 'budget.skipped', 'yellow'],
    ['unknown', false, 'unknown', 'budget.unknown', 'yellow'],
    // A confirmation flag on anything but a success is not a confirmed change.
    ['failed', true, 'failed', 'budget.failed', 'yellow'],
  ] as const)('%s (confirmed %s) reads %s', (status, platformConfirmed, outcome, key, color) => {
    const o = outcomeOf({ status, platformConfirmed });
    expect(o).toBe(outcome);
    expect(outcomeTextKey(o)).toBe(key);
    expect(outcomeColor(o)).toBe(color);
  });

  it('counts outcomes and settles checked items', () => {
    const items = [
      { id: 'a', status: 'unknown' as const, platformConfirmed: false, error: 'timed out' },
      { id: 'b', status: 'unknown' as const, platformConfirmed: false },
      { id: 'c', status: 'succeeded' as const, platformConfirmed: true },
    ];
    expect(countOutcomes(items)).toMatchObject({ unknown: 2, confirmed: 1, failed: 0 });
    const match = settledItem(items[0], { reconcileResult: 'reconciled_match' });
    expect(outcomeOf(match)).toBe('confirmed');
    expect(match.error).toBeUndefined();
    const different = settledItem(items[1], { reconcileResult: 'reconciled_different' });
    expect(outcomeOf(different)).toBe('failed');
    expect(outcomeOf(settledItem(items[1], { status: 'unknown' }))).toBe('unknown');
  });
});
