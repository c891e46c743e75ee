import { afterEach, describe, expect, it } from 'vitest';
import { formatDateTime } from '../../foundation/i18n/format';
import { hintKey, remainingText, restoreAttempt, saveAttempt, sellerLink, stepOf, storageKey } from './attempt';

const ID = 'a'.repeat(42) + '_';

afterEach(() => sessionStorage.clear());

describe('stored attempt', () => {
  it('round-trips only the four fields and restores as awaiting_seller', () => {
    saveAttempt('7', { shopId: '3', requestId: ID, expiresAt: 1000, mode: 'seller', status: 'processing', message: 'x' });
    expect(JSON.parse(sessionStorage.getItem('ads.authorization.7')!)).toEqual({
      shopId: '3',
      requestId: ID,
      expiresAt: 1000,
      mode: 'seller',
    });
    expect(restoreAttempt('7')).toEqual({ shopId: '3', requestId: ID, expiresAt: 1000, mode: 'seller', status: 'awaiting_seller' });
    expect(storageKey(null)).toBe('ads.authorization.none');
  });

  it.each([
    ['short id', { shopId: '3', requestId: ID.slice(1), expiresAt: 1 }],
    ['bad character', { shopId: '3', requestId: ID.slice(1) + '.', expiresAt: 1 }],
    ['numeric shop', { shopId: 3, requestId: ID, expiresAt: 1 }],
    ['text expiry', { shopId: '3', requestId: ID, expiresAt: '1' }],
  ])('ignores a stored attempt with a %s', (_name, stored) => {
    sessionStorage.setItem(storageKey('7'), JSON.stringify(stored));
    expect(restoreAttempt('7')).toBeNull();
  });

  it('ignores unreadable storage', () => {
    sessionStorage.setItem(storageKey('7'), '{nope');
    expect(restoreAttempt('7')).toBeNull();
  });
});

describe('dialog texts', () => {
  it('counts down in m:ss, rounding up and never below zero', () => {
    expect(remainingText(10_000, 0)).toBe('0:10');
    expect(remainingText(900_000, 1)).toBe('15:00');
    expect(remainingText(61_001, 0)).toBe('1:02');
    expect(remainingText(0, 5000)).toBe('0:00');
  });

  it('chooses step and hint by status and mode', () => {
    expect([stepOf('awaiting_seller'), stepOf('awaiting_consent'), stepOf('processing'), stepOf('completed')]).toEqual([0, 1, 1, 2]);
    expect(hintKey({ status: 'awaiting_consent', mode: 'manual' })).toBe('unified.manualHint');
    expect(hintKey({ status: 'awaiting_consent', mode: 'seller' })).toBe('unified.waitHint');
    expect(hintKey({ status: 'launch_failed', mode: 'manual' })).toBe('unified.launchFailedHint');
    expect(hintKey({ status: 'awaiting_seller', mode: 'seller' })).toBe('unified.sellerHint');
  });

  it('builds the seller link in the allow-listed form', () => {
    expect(sellerLink('12', ID)).toBe(`talvex-seller://shops/12/authorize?request=${ID}&provider=amazon-ads`);
  });

  it('shows times from seconds, milliseconds or text in the account zone', () => {
    expect(formatDateTime(1_700_000_000, 'UTC', 'en-US')).toBe(formatDateTime(1_700_000_000_000, 'UTC', 'en-US'));
    expect(formatDateTime('2024-05-20T15:30:00Z', 'Asia/Tokyo', 'en-US')).toMatch(/May 21, 2024/);
    expect(formatDateTime('', 'UTC')).toBe('—');
    expect(formatDateTime('nonsense', 'UTC')).toBe('—');
  });
});
