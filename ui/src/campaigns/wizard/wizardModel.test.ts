import { describe, expect, it } from 'vitest';
import type { CreationJob } from './creationJobsApi';
import { emptyBrand, type BrandCreative } from './brandCreative';
import {
  acceptPolled,
  canApprove,
  emptyForm,
  formFromInput,
  inputOf,
  stepValid,
  syncLines,
  typeFromParam,
  unclearStep,
  withTargeting,
  withType,
  type WizardForm,
} from './wizardModel';

const job = (over: Partial<CreationJob> = {}): CreationJob => ({
  id: '7',
  version: 5,
  status: 'ready',
  input: inputOf(emptyForm('sponsoredProducts', '2026-01-01'), { accountId: '1', profileId: 'p' }),
  inputHash: 'h',
  previewExpiresAt: new Date(Date.now() + 60_000).toISOString(),
  steps: [],
  accountId: '1',
  ...over,
});

describe('step validity', () => {
  const base = { ...emptyForm('sponsoredProducts', '2026-01-01'), name: 'N', adGroupName: 'G', skuText: 'SKU-1' };
  it.each([
    [0, {}, true],
    [0, { name: '   ' }, false],
    [0, { startDate: '' }, false],
    [1, { budget: '0' }, false],
    [1, { budget: '12.5' }, true],
    [2, {}, true],
    [2, { skuText: '\n \n' }, false],
    [2, { bid: '0.001' }, false],
    [2, { targeting: 'keywords', keywordText: '' }, false],
    [2, { targeting: 'keywords', keywordText: 'shoes\nshoes' }, false],
    [2, { targeting: 'keywords', keywordText: 'shoes\tPHRASE\t0.40' }, true],
    [2, { targeting: 'products', asinText: 'B000000001' }, true],
    [2, { targeting: 'products', asinText: 'nope' }, false],
  ] as const)('step %i with %j → %s', (step, change, valid) => {
    expect(stepValid({ ...base, ...change }, step)).toBe(valid);
  });
});

const collection: BrandCreative = {
  ...emptyBrand('productCollection'),
  brandEntityId: 'ENTITY1',
  brandName: 'Northwind',
  headline: 'Rooms that feel like home',
  logoAssetId: 'logo-1',
  imageAssetId: 'image-1',
  landingPageUrl: 'https://www.amazon.com/stores/page/1',
  productAsins: ['B000000001', 'B000000002', 'B000000003'],
};

describe('step validity for Sponsored Brands', () => {
  const base: WizardForm = {
    ...emptyForm('sponsoredBrands', '2026-01-01'),
    name: 'N',
    adGroupName: 'G',
    keywordText: 'shoes',
    brand: collection,
  };
  const spotlight: BrandCreative = {
    ...collection,
    format: 'storeSpotlight',
    imageAssetId: '',
    productAsins: [],
    subpages: [1, 2, 3].map((n) => ({ pageTitle: `Page ${n}`, asin: `B00000000${n}`, url: `https://s/p${n}` })),
  };
  it.each<[string, Partial<BrandCreative> | null, Partial<WizardForm>, boolean]>([
    ['a complete product collection', {}, {}, true],
    ['no brand', { brandEntityId: '' }, {}, false],
    ['two ASINs in a collection', { productAsins: ['B000000001', 'B000000002'] }, {}, false],
    ['a repeated ASIN', { productAsins: ['B000000001', 'B000000001', 'B000000002'] }, {}, false],
    ['a lower-case ASIN', { productAsins: ['b000000001', 'B000000002', 'B000000003'] }, {}, false],
    ['no image', { imageAssetId: '' }, {}, false],
    ['no landing page', { landingPageUrl: '' }, {}, false],
    ['a blank headline', { headline: '  ' }, {}, false],
    ['a headline of 51 characters', { headline: 'x'.repeat(51) }, {}, false],
    ['a video without logo, headline or landing', { format: 'video', videoAssetId: 'v', logoAssetId: '', headline: '', landingPageUrl: '', productAsins: ['B000000001'] }, {}, true],
    ['a video with two ASINs', { format: 'video', videoAssetId: 'v', productAsins: ['B000000001', 'B000000002'] }, {}, false],
    ['a brand video without ASINs', { format: 'brandVideo', videoAssetId: 'v', productAsins: [] }, {}, true],
    ['a brand video without video', { format: 'brandVideo', productAsins: [] }, {}, false],
    ['a spotlight of three pages', spotlight, {}, true],
    ['a spotlight with a page twice', { ...spotlight, subpages: [spotlight.subpages[0], spotlight.subpages[0], spotlight.subpages[2]] }, {}, false],
    ['a spotlight page without title', { ...spotlight, subpages: [{ ...spotlight.subpages[0], pageTitle: ' ' }, ...spotlight.subpages.slice(1)] }, {}, false],
    ['no keywords', {}, { keywordText: '' }, false],
    ['an eleven-word keyword', {}, { keywordText: 'a b c d e f g h i j k' }, false],
    ['product targets', {}, { targeting: 'products', asinText: 'B000000009' }, true],
  ])('%s → %s', (_, brand, change, valid) => {
    const form = { ...base, ...change, brand: brand === null ? null : { ...collection, ...brand } };
    expect(stepValid(form, 2)).toBe(valid);
  });
});

describe('step validity for Sponsored Display', () => {
  const base: WizardForm = { ...emptyForm('sponsoredDisplay', '2026-01-01'), name: 'N', adGroupName: 'G', skuText: 'SKU-1' };
  const hundred = Array.from({ length: 100 }, (_, i) => ({ categoryId: String(i + 1) }));
  it.each<[string, Partial<WizardForm>, boolean]>([
    ['no targets', {}, false],
    ['an ASIN', { asinText: 'B000000001' }, true],
    ['a category alone', { categories: [{ categoryId: '123' }] }, true],
    ['a category with price bounds equal', { categories: [{ categoryId: '123', refinements: { priceMin: '10', priceMax: '10' } }] }, false],
    ['100 categories and one ASIN', { categories: hundred, asinText: 'B000000001' }, false],
    ['no SKU', { skuText: '', asinText: 'B000000001' }, false],
    ['a video switched on without version', { asinText: 'B000000001', displayVideo: { assetId: 'a', assetVersion: '' } }, false],
    ['a video with asset and version', { asinText: 'B000000001', displayVideo: { assetId: 'a', assetVersion: 'v1' } }, true],
    ['audiences: views for 30 days', { targeting: 'audiences', audiences: [{ event: 'views', relation: 'exactProduct', lookback: 30 }] }, true],
    ['audiences: views for 180 days', { targeting: 'audiences', audiences: [{ event: 'views', relation: 'exactProduct', lookback: 180 }] }, false],
    ['audiences: none', { targeting: 'audiences', audiences: [] }, false],
    ['audiences: a standard one', { targeting: 'audiences', audiences: [{ event: 'audience', audienceId: '414000000000' }] }, true],
  ])('%s → %s', (_, change, valid) => {
    expect(stepValid({ ...base, ...change }, 2)).toBe(valid);
  });

  it('sends categories only with product targeting and the video only for SD', () => {
    const form = { ...base, asinText: 'B000000001', categories: [{ categoryId: '9' }], displayVideo: { assetId: 'a', assetVersion: 'v' } };
    const input = inputOf(form, { accountId: '1', profileId: 'p' });
    expect(input.categories).toEqual([{ categoryId: '9' }]);
    expect(input.displayVideo).toEqual({ assetId: 'a', assetVersion: 'v' });
    expect(input.audiences).toBeUndefined();
    const audiences = inputOf(withTargeting(form, 'audiences'), { accountId: '1', profileId: 'p' });
    expect(audiences.categories).toBeUndefined();
    expect(audiences.audiences).toEqual([{ event: 'views', relation: 'exactProduct', lookback: 30 }]);
    expect(formFromInput(input)).toMatchObject({ categories: [{ categoryId: '9' }], displayVideo: { assetId: 'a', assetVersion: 'v' } });
  });
});

describe('type and targeting changes', () => {
  it('reset categories and the SD video, and give only SB a fresh brand creative', () => {
    const sd: WizardForm = {
      ...emptyForm('sponsoredDisplay', '2026-01-01'),
      categories: [{ categoryId: '1' }],
      displayVideo: { assetId: 'a', assetVersion: 'v' },
    };
    const sb = withType(sd, 'sponsoredBrands');
    expect(sb).toMatchObject({ targeting: 'keywords', strategy: 'MANUAL', categories: [], displayVideo: null, brand: emptyBrand() });
    const sp = withType({ ...sb, brand: collection }, 'sponsoredProducts');
    expect(sp).toMatchObject({ targeting: 'auto', strategy: 'LEGACY_FOR_SALES', brand: null });
    expect(inputOf(sp, { accountId: '1', profileId: 'p' }).brand).toBeUndefined();
  });

  it('start audiences with one condition only when there are none, and drop categories', () => {
    const form = { ...emptyForm('sponsoredDisplay', '2026-01-01'), categories: [{ categoryId: '1' }] };
    expect(withTargeting(form, 'audiences')).toMatchObject({ categories: [], audiences: [{ event: 'views', lookback: 30 }] });
    const kept = [{ event: 'purchases' as const, relation: 'relatedProduct' as const, lookback: 365 }];
    expect(withTargeting({ ...form, audiences: kept }, 'audiences').audiences).toBe(kept);
  });
});

describe('picker and text lists', () => {
  it('append what a picker adds and remove only what it drops, keeping other lines as typed', () => {
    expect(syncLines('B000000001\nbad line\n', ['B000000001'], ['B000000001', 'B000000002'])).toBe(
      'B000000001\nbad line\nB000000002',
    );
    expect(syncLines('b000000001\nB000000002', ['B000000001', 'B000000002'], ['B000000002'])).toBe('B000000002');
    expect(syncLines('', [], ['SKU-1'])).toBe('SKU-1');
  });
});

describe('polled jobs', () => {
  it('replace the shown job only with the same id and a version not lower', () => {
    const shown = job();
    expect(acceptPolled(shown, job({ version: 5 }))).toBe(true);
    expect(acceptPolled(shown, job({ version: 6, status: 'running' }))).toBe(true);
    expect(acceptPolled(shown, job({ version: 4, status: 'queued' }))).toBe(false);
    expect(acceptPolled(shown, job({ id: '8', version: 9 }))).toBe(false);
    expect(acceptPolled(null, job())).toBe(false);
  });
});

describe('approval', () => {
  it('is offered only while ready with an unexpired preview', () => {
    expect(canApprove(job())).toBe(true);
    expect(canApprove(job({ previewExpiresAt: new Date(Date.now() - 1).toISOString() }))).toBe(false);
    expect(canApprove(job({ status: 'draft' }))).toBe(false);
    expect(canApprove(job({ inputHash: null }))).toBe(false);
  });
});

describe('input round trip', () => {
  it('keeps lists only for the chosen targeting and rebuilds the keyword lines', () => {
    const form = {
      ...emptyForm('sponsoredProducts', '2026-01-01'),
      targeting: 'keywords' as const,
      keywordText: 'shoes\tbroad\t0.75',
      asinText: 'B000000001',
    };
    const input = inputOf(form, { accountId: '1', profileId: 'p' });
    expect(input.asins).toEqual([]);
    expect(input.keywords).toEqual([{ text: 'shoes', match: 'BROAD', bid: '0.75' }]);
    const back = formFromInput(input);
    expect(back.keywordText).toBe('shoes\tBROAD\t0.75');
    expect(back.defaultMatch).toBe('BROAD');
  });

  it('reads unknown types as Sponsored Products and finds the first unclear step', () => {
    expect(typeFromParam('nonsense')).toBe('sponsoredProducts');
    const j = job({
      status: 'unknown',
      steps: [
        { key: 'campaign', state: 'succeeded', platformId: '1' },
        { key: 'adGroup', state: 'running', platformId: null },
      ],
    });
    expect(unclearStep(j)?.key).toBe('adGroup');
  });
});
