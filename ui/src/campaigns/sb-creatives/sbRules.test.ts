import { describe, expect, it } from 'vitest';
import { type SbDraft, type SbType, addAsin, addPage, canGoNext, draftFrom, draftProblem, emptyDraft, moderationRow, requestBody, reviewColor, versionName } from './sbRules';

const full = { ...emptyDraft(), brandName: ' B ', brandLogoAssetId: 'L', videoAssetId: 'V', asins: ['A'] };

describe('SB dialog checks', () => {
  it.each([
    ['brandVideo', '', full, 'sb.validate.accountRequired'],
    ['brandVideo', '1', { ...full, brandName: '  ' }, 'sb.validate.brandNameRequired'],
    ['brandVideo', '1', { ...full, videoAssetId: '' }, 'sb.validate.videoAssetRequired'],
    ['brandVideo', '1', { ...full, brandLogoAssetId: '' }, 'sb.validate.brandLogoRequired'],
    ['brandVideo', '1', { ...full, asins: [] }, 'sb.validate.asinMin1'],
    ['brandVideo', '1', full, null],
    ['productCollection', '1', { ...full, asins: ['A', 'B', 'C', 'D'] }, 'sbPage.select13Asins'],
    ['productCollection', '1', { ...full, asins: ['A', 'B', 'C'] }, null],
    ['storeSpotlight', '1', { ...full, subpages: [{ pageTitle: 'a', storePageUrl: 'u' }, { pageTitle: 'b', storePageUrl: 'u' }] }, 'sbPage.pagesMin3'],
    ['video', '1', { ...full, videoAssetId: ' ' }, 'sbPage.videoRequired'],
  ] as [SbType, string, SbDraft, string | null][])('%s %#', (type, account, draft, expected) => {
    expect(draftProblem(type, account, draft)).toBe(expected);
  });

  it('sends values as typed and leaves empty optional ids out', () => {
    expect(requestBody('productCollection', '1', 'AD', { ...full, customImageAssetId: '' })).toEqual({
      accountId: '1',
      adId: 'AD',
      brandName: ' B ',
      brandLogoAssetID: 'L',
      headlineText: '',
      asins: ['A'],
    });
    expect(requestBody('video', '1', 'AD', full)).toEqual({ accountId: '1', adId: 'AD', videoAssetIds: ['V'] });
  });
});

describe('SB lists and versions', () => {
  it('adds an ASIN once, trimmed and upper-cased', () => {
    const first = addAsin([], ' b0abc ');
    expect(first).toEqual({ list: ['B0ABC'], duplicate: false });
    expect(addAsin(first.list, 'B0ABC')).toEqual({ list: ['B0ABC'], duplicate: true });
    expect(addAsin(first.list, '   ').list).toEqual(['B0ABC']);
  });

  it('adds a page only with both title and address', () => {
    expect(addPage([], 'Home', '')).toBeNull();
    expect(addPage([], ' Home ', ' https://x ')).toEqual([{ pageTitle: 'Home', storePageUrl: 'https://x' }]);
  });

  it('reads versions, reviews and moderation records through their alternatives', () => {
    expect(versionName({ name: 'N', creativeProperties: { headline: '' , brandName: 'B'} })).toBe('N');
    expect(reviewColor({ creativeStatus: 'PUBLISHED' })).toBe('teal');
    expect(reviewColor({ moderationStatus: 'rejected' })).toBe('red');
    expect(reviewColor({ creativeStatus: 'PENDING_MODERATION' })).toBe('yellow');
    expect(draftFrom({ creativeProperties: { subpages: [{ pageTitle: 'P', url: 'u' }], videoAssetIds: ['V'] } })).toMatchObject({
      subpages: [{ pageTitle: 'P', storePageUrl: 'u' }],
      videoAssetId: 'V',
    });
    expect(moderationRow({ creativeId: 'C', creativeVersion: 2, status: 'rejected', reasons: [{ message: 'a' }, 'b'], submittedAt: 't' })).toEqual({
      creative: 'C',
      version: '2',
      status: 'rejected',
      reason: 'a；b',
      at: 't',
    });
  });

  it('refuses a next page without a new token', () => {
    expect(canGoNext('t2', 't1', [null], false)).toBe(true);
    expect(canGoNext(null, 't1', [null], false)).toBe(false);
    expect(canGoNext('t1', 't1', [null], false)).toBe(false);
    expect(canGoNext('t0', 't1', [null, 't0'], false)).toBe(false);
    expect(canGoNext('t2', 't1', [null], true)).toBe(false);
  });
});
