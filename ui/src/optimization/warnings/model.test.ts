import { describe, expect, it } from 'vitest';
import {
  acosChip,
  detailView,
  listRows,
  listTotal,
  money,
  pageCount,
  productSpendRange,
  reminderBody,
  reminderError,
  REMINDER_DEFAULTS,
  thresholdForm,
  typedNumber,
} from './model';

const rules = (n: number) => Array.from({ length: n }, (_, i) => ({ id: i }));

describe('list shapes', () => {
  it.each([
    ['a bare list of 45', rules(45), 45, 45, 3],
    ['20 records of 45', { records: rules(20), total: 45 }, 20, 45, 3],
    ['records without total', { records: rules(7) }, 7, 7, 1],
    ['data', { data: rules(3) }, 3, 3, 1],
    ['nothing', null, 0, 0, 1],
    ['an object without a list', { message: 'x' }, 0, 0, 1],
  ])('%s', (_, answer, rows, total, pages) => {
    expect(listRows(answer as never)).toHaveLength(rows);
    expect(listTotal(answer as never)).toBe(total);
    expect(pageCount(listTotal(answer as never))).toBe(pages);
  });
});

describe('threshold form', () => {
  it('takes loaded numbers over the defaults and stores 0 for text that is not a number', () => {
    expect(
      thresholdForm({ numClicks: '0.5', absoluteNumACOS: 12, numACOS: 'abc', numCSRT: null }),
    ).toMatchObject({
      numImpressions: 0.3,
      numClicks: 0.5,
      numACOS: 0.3,
      numCSRT: 0.3,
      absoluteNumACOS: 12,
      absoluteNumImpressions: 1000,
    });
    expect(thresholdForm(undefined).absoluteNumClicks).toBe(100);
    expect(typedNumber('abc')).toBe(0);
    expect(typedNumber('0.25')).toBe(0.25);
  });
});

describe('reminder form', () => {
  it.each([
    [{ profileid: ' ', campaingsid: '9' }, 'enter_a_profile_id_and_campaign_id'],
    [{ profileid: '1', campaingsid: '' }, 'enter_a_profile_id_and_campaign_id'],
    [{ profileid: '1', campaingsid: '9', amount: 'abc' }, 'threshold_must_be_a_number'],
    [{ profileid: '1', campaingsid: '9', amount: ' ' }, 'threshold_must_be_a_number'],
    [{ profileid: '1', campaingsid: '9', amount: '1e3' }, null],
  ])('%j → %s', (patch, error) => {
    expect(reminderError({ ...REMINDER_DEFAULTS, ...patch })).toBe(error);
  });

  it('sends every value as text and optional ids only when typed', () => {
    const body = reminderBody({
      ...REMINDER_DEFAULTS,
      profileid: '1',
      campaingsid: '9',
      keywordsid: '44',
    });
    expect(body).toEqual({
      profileid: '1',
      campaingsid: '9',
      keywordsid: '44',
      days: '1',
      quota: 'cost',
      fcondition: 'lg',
      subtrahend: 'last0',
      amount: '100',
    });
  });
});

describe('figures', () => {
  it('reads detail rows in either spelling', () => {
    expect(
      detailView({
        keywordText: 'shelf',
        profileId: 'p',
        campaingsid: '9',
        now: 3,
        compare: 9,
        diff: -6,
      }),
    ).toEqual({
      object: 'shelf',
      profile: 'p',
      campaign: '9',
      current: 3,
      previous: 9,
      delta: -6,
    });
  });

  it('tones ACOS above 30 % as danger and prints money in its own currency', () => {
    expect(acosChip(0.35)).toEqual({ text: '35.00%', danger: true });
    expect(acosChip(0.25)).toEqual({ text: '25.00%', danger: false });
    expect(money(1234.5, 'JPY')).not.toContain('$');
    expect(money(1234.5, 'JPY')).toContain('1,235');
    expect(money(12.5, 'USD')).toContain('12.50');
    expect(money(null, 'USD')).toBe('—');
  });

  it('spans the product spend card over the UTC dates of the last 7 × 24 hours', () => {
    expect(productSpendRange(new Date('2026-03-08T01:00:00Z'))).toEqual({
      begin: '2026-03-01',
      end: '2026-03-08',
    });
  });
});
