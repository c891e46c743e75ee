import { describe, expect, it } from 'vitest';
import type { AssetDetail, AssetVersion } from '../../foundation/api/catalogue/creatives';
import { withEvent, withRelation } from './AudienceChoice';
import { assetOptions, displayVideoVersions, nextAssetToken, previewAddress } from './assetChoices';
import {
  adBrandName,
  asinLines,
  brandFrom,
  emptyBrand,
  withBrand,
  withFormat,
  withLanding,
} from './brandCreative';
import { refine } from './CategoryChoice';

const version = (id: string, over: Partial<AssetVersion> = {}): AssetVersion => ({
  assetIdentifier: { version: id },
  assetStatus: 'ACTIVE',
  specCheckApprovedPrograms: ['SPONSORED_DISPLAY_VIDEO'],
  failedSpecChecks: [],
  lastUpdatedTime: '2026-01-01T00:00:00Z',
  storageLocationUrls: { defaultUrl: `https://cdn.example/${id}.mp4` },
  ...over,
});

describe('SD video versions', () => {
  it.each<[string, AssetVersion, boolean]>([
    ['approved and active', version('v1'), true],
    [
      'landscape program',
      version('v1', { specCheckApprovedPrograms: ['SPONSORED_DISPLAY_LANDSCAPE_VIDEO'] }),
      true,
    ],
    [
      'approved but failed for that program',
      version('v1', { failedSpecChecks: [{ specProgramName: 'SPONSORED_DISPLAY_VIDEO' }] }),
      false,
    ],
    [
      'failed for another program only',
      version('v1', { failedSpecChecks: [{ specProgramName: 'SPONSORED_BRANDS_VIDEO' }] }),
      true,
    ],
    ['processing', version('v1', { assetStatus: 'PROCESSING' }), false],
    [
      'approved only for SB',
      version('v1', { specCheckApprovedPrograms: ['SPONSORED_BRANDS_VIDEO'] }),
      false,
    ],
    ['without a version id', version(''), false],
  ])('%s → %s', (_, v, offered) => {
    expect(displayVideoVersions({ assetVersionList: [v] }).length).toBe(offered ? 1 : 0);
  });
});

describe('asset preview address', () => {
  const asset: AssetDetail = {
    assetVersionList: [
      version('old', { lastUpdatedTime: '2026-01-01T00:00:00Z' }),
      version('new', { lastUpdatedTime: '2026-02-01T00:00:00Z' }),
      version('off', { lastUpdatedTime: '2026-03-01T00:00:00Z', assetStatus: 'INACTIVE' }),
    ],
  };
  it('takes the newest active version, or the given one', () => {
    expect(previewAddress(asset)).toBe('https://cdn.example/new.mp4');
    expect(previewAddress(asset, 'old')).toBe('https://cdn.example/old.mp4');
    expect(previewAddress(asset, 'off')).toBeNull();
  });
  it('refuses addresses with credentials or plain http off this machine', () => {
    const one = (url: string) =>
      previewAddress({
        assetVersionList: [version('v', { storageLocationUrls: { defaultUrl: url } })],
      });
    expect(one('https://user:pw@cdn.example/a.png')).toBeNull();
    expect(one('http://192.0.2.10/a.png')).toBeNull();
    expect(one('http://127.0.0.1:8787/api/v1/a.png')).toBe('http://127.0.0.1:8787/api/v1/a.png');
  });
});

describe('asset pages', () => {
  it('list one type by name and stop at a repeated token', () => {
    const page = {
      assets: [
        { assetId: 'a', assetType: 'VIDEO', name: 'Story' },
        { id: 'b', type: 'image' },
      ],
      nextToken: 't1',
    };
    expect(assetOptions([page], 'VIDEO')).toEqual([{ id: 'a', name: 'Story' }]);
    expect(assetOptions([page], 'IMAGE')).toEqual([{ id: 'b', name: 'b' }]);
    expect(nextAssetToken(page, [page])).toBe('t1');
    expect(nextAssetToken(page, [page, page])).toBeUndefined();
    expect(nextAssetToken({ assets: [] }, [{}])).toBeUndefined();
  });
});

describe('brand creative edits', () => {
  const chosen = {
    ...emptyBrand(),
    brandEntityId: 'E1',
    brandName: 'One',
    logoAssetId: 'L',
    productAsins: ['B000000001'],
  };
  it('another format empties the ASINs; another brand drops the logo', () => {
    expect(withFormat(chosen, 'video').productAsins).toEqual([]);
    expect(withFormat(chosen, 'productCollection')).toBe(chosen);
    expect(withBrand(chosen, 'E2', 'Two')).toMatchObject({
      brandEntityId: 'E2',
      brandName: 'Two',
      logoAssetId: '',
      productAsins: ['B000000001'],
    });
  });
  it('in a spotlight, another brand or landing page starts the three pages afresh', () => {
    const pages = [1, 2, 3].map((n) => ({ pageTitle: `P${n}`, asin: 'B000000001', url: `u${n}` }));
    const spot = {
      ...chosen,
      format: 'storeSpotlight' as const,
      landingPageUrl: 'l',
      subpages: pages,
    };
    expect(withLanding(spot, 'l2').subpages.every((p) => p.url === '' && p.asin === '')).toBe(true);
    expect(withBrand(spot, 'E2', 'Two')).toMatchObject({
      landingPageUrl: '',
      subpages: emptyBrand().subpages,
    });
    expect(withLanding({ ...spot, format: 'brandVideo' }, 'l2').subpages).toBe(pages);
  });
  it('names the brand by its registry name only when that fits the 30 characters an ad shows', () => {
    expect(
      adBrandName({ brandRegistryName: 'Thames Kitchen (Registry)', brandName: 'Thames Kitchen' }),
    ).toBe('Thames Kitchen (Registry)');
    expect(
      adBrandName({
        brandRegistryName: 'Northwind Home (Brand Registry)',
        brandName: 'Northwind Home',
      }),
    ).toBe('Northwind Home');
    expect(adBrandName({ brandName: 'NH Basics' })).toBe('NH Basics');
  });
  it('reads ASIN lines trimmed and upper-cased, and fills a saved creative to three pages', () => {
    expect(asinLines(' b000000001 \n\nB000000002')).toEqual(['B000000001', 'B000000002']);
    expect(brandFrom({ format: 'nonsense', subpages: [{ url: 'u' }] })).toMatchObject({
      format: 'productCollection',
      subpages: [
        { pageTitle: '', asin: '', url: 'u' },
        emptyBrand().subpages[1],
        emptyBrand().subpages[2],
      ],
    });
  });
});

describe('audience and category edits', () => {
  it('another event resets the condition; only a category relation holds a category', () => {
    expect(withEvent('views')).toEqual({ event: 'views', relation: 'exactProduct', lookback: 30 });
    const cat = withRelation(
      { event: 'purchases', relation: 'exactProduct', lookback: 365 },
      'category',
    );
    expect(cat).toEqual({
      event: 'purchases',
      relation: 'category',
      lookback: 365,
      category: { categoryId: '' },
    });
    expect(withRelation(cat, 'relatedProduct')).toEqual({
      event: 'purchases',
      relation: 'relatedProduct',
      lookback: 365,
    });
  });
  it('drops an emptied refinement', () => {
    const c = refine({ categoryId: '1' }, 'priceMin', ' 10 ');
    expect(c.refinements).toEqual({ priceMin: '10' });
    expect(refine(c, 'priceMin', '').refinements).toEqual({});
  });
});
