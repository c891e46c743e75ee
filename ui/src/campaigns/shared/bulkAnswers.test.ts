import { describe, expect, it } from 'vitest';
import {
  keywordBulkFailure,
  keywordBulkResult,
  NO_ITEMS_TEXT,
  UNCONFIRMED_TEXT,
} from '../../foundation/api/catalogue/bulk';
import { campaignBulkResult, reconciledItems } from '../../foundation/api/catalogue/campaigns';
import { ApiError } from '../../foundation/api/request';

describe('bulk answers', () => {
  const ids = ['k1', 'k2', 'k3'];

  it('turns a keyword answer without items into one unknown item per id', () => {
    const r = keywordBulkResult(ids, { updated: 3 });
    expect(r).toMatchObject({ updated: 3, failed: 3, skipped: 0 });
    expect(r.items).toEqual(
      ids.map((id) => ({ id, status: 'unknown', platformConfirmed: false, error: NO_ITEMS_TEXT })),
    );
  });

  it('keeps the items of a full answer', () => {
    const items = [{ id: 'k1', status: 'succeeded' as const, platformConfirmed: true }];
    expect(keywordBulkResult(['k1'], { updated: 1, failed: 0, skipped: 0, items }).items).toBe(
      items,
    );
  });

  it.each([
    [new ApiError('API 500 /ads/keywords/bulk: boom', 500), 'API 500 /ads/keywords/bulk: boom'],
    [{}, UNCONFIRMED_TEXT],
  ])('leaves every item unconfirmed after a failed request', (error, text) => {
    const r = keywordBulkFailure(ids, error);
    expect(r).toMatchObject({ updated: 0, failed: 3, skipped: 0 });
    expect(r.items.every((i) => i.status === 'unknown' && i.error === text)).toBe(true);
  });

  it('reads campaign and reconcile answers strictly', () => {
    expect(campaignBulkResult(null)).toEqual({ updated: 0, failed: 0, skipped: 0, items: [] });
    const item = { id: 'c', status: 'succeeded' as const, platformConfirmed: true };
    expect(reconciledItems({ items: [item] })).toEqual([item]);
    expect(reconciledItems([item])).toEqual([item]);
    expect(reconciledItems(null)).toEqual([]);
  });
});
