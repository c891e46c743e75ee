// The Sponsored Brands creative a wizard job carries: its four formats, what each needs to be
// complete, and the edits that reset dependent fields (another brand drops the logo, another
// landing page the spotlight pages, another format the ASINs).
export type BrandFormat = 'productCollection' | 'video' | 'brandVideo' | 'storeSpotlight';
export const BRAND_FORMATS: readonly BrandFormat[] = [
  'productCollection',
  'video',
  'brandVideo',
  'storeSpotlight',
];

export interface BrandSubpage {
  pageTitle: string;
  asin: string;
  url: string;
}

export interface BrandCreative {
  format: BrandFormat;
  brandEntityId: string;
  brandName: string;
  headline: string;
  logoAssetId: string;
  imageAssetId: string;
  videoAssetId: string;
  productAsins: string[];
  landingPageUrl: string;
  subpages: BrandSubpage[];
}

export const BRAND_NAME_MAX = 30;
export const HEADLINE_MAX = 50;
export const PAGE_TITLE_MAX = 128;
const ASIN = /^[A-Z0-9]{10}$/;

const emptyPages = (): BrandSubpage[] =>
  [0, 1, 2].map(() => ({ pageTitle: '', asin: '', url: '' }));

export function emptyBrand(format: BrandFormat = 'productCollection'): BrandCreative {
  return {
    format,
    brandEntityId: '',
    brandName: '',
    headline: '',
    logoAssetId: '',
    imageAssetId: '',
    videoAssetId: '',
    productAsins: [],
    landingPageUrl: '',
    subpages: emptyPages(),
  };
}

/** A saved creative back in the form; missing members take the empty values. */
export function brandFrom(saved: unknown): BrandCreative {
  const b = {
    ...emptyBrand(),
    ...(saved && typeof saved === 'object' ? (saved as Partial<BrandCreative>) : {}),
  };
  const pages = Array.isArray(b.subpages) ? b.subpages : [];
  return {
    ...b,
    format: BRAND_FORMATS.includes(b.format) ? b.format : 'productCollection',
    productAsins: Array.isArray(b.productAsins) ? b.productAsins.map(String) : [],
    subpages: [0, 1, 2].map((i) => ({
      pageTitle: String(pages[i]?.pageTitle ?? ''),
      asin: String(pages[i]?.asin ?? ''),
      url: String(pages[i]?.url ?? ''),
    })),
  };
}

/** The ASIN text area: one per line, trimmed, upper-cased, blank lines dropped. */
export function asinLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim().toUpperCase())
    .filter((l) => l !== '');
}

export const asinMax = (format: BrandFormat) => (format === 'video' ? 1 : 3);
export const usesLanding = (format: BrandFormat) => format !== 'video';
export const usesLogo = (format: BrandFormat) => format !== 'video';
export const usesVideo = (format: BrandFormat) => format === 'video' || format === 'brandVideo';

export function withFormat(b: BrandCreative, format: BrandFormat): BrandCreative {
  return format === b.format ? b : { ...b, format, productAsins: [] };
}

/** The name an ad shows for a brand: the registry name when it fits, else the brand's own name. */
export function adBrandName(brand: { brandRegistryName?: string; brandName?: string }): string {
  const registry = brand.brandRegistryName ?? '';
  if (registry && [...registry].length <= BRAND_NAME_MAX) return registry;
  return brand.brandName || registry;
}

/** Another brand: its name, no logo, and for a spotlight no landing page or pages. */
export function withBrand(
  b: BrandCreative,
  brandEntityId: string,
  brandName: string,
): BrandCreative {
  const next = {
    ...b,
    brandEntityId,
    brandName: brandName.slice(0, BRAND_NAME_MAX),
    logoAssetId: '',
  };
  return b.format === 'storeSpotlight'
    ? { ...next, landingPageUrl: '', subpages: emptyPages() }
    : next;
}

/** Another spotlight landing page starts the three pages afresh. */
export function withLanding(b: BrandCreative, landingPageUrl: string): BrandCreative {
  return b.format === 'storeSpotlight'
    ? { ...b, landingPageUrl, subpages: emptyPages() }
    : { ...b, landingPageUrl };
}

export function withSubpage(
  b: BrandCreative,
  index: number,
  page: Partial<BrandSubpage>,
): BrandCreative {
  return { ...b, subpages: b.subpages.map((p, i) => (i === index ? { ...p, ...page } : p)) };
}

const filled = (t: string) => t.trim() !== '';
const within = (t: string, max: number) => [...t].length <= max;

/** Whether the creative has all its format needs; the wizard's step 2 waits for it. */
export function brandComplete(b: BrandCreative | null | undefined): boolean {
  if (!b || !filled(b.brandEntityId)) return false;
  if (usesLogo(b.format)) {
    if (!filled(b.brandName) || !within(b.brandName, BRAND_NAME_MAX)) return false;
    if (!filled(b.headline) || !within(b.headline, HEADLINE_MAX)) return false;
    if (!filled(b.logoAssetId) || !filled(b.landingPageUrl)) return false;
  }
  if (b.format === 'storeSpotlight') {
    const urls = b.subpages.map((p) => p.url.trim());
    return (
      b.subpages.length === 3 &&
      b.subpages.every(
        (p) =>
          filled(p.url) &&
          filled(p.pageTitle) &&
          within(p.pageTitle, PAGE_TITLE_MAX) &&
          ASIN.test(p.asin),
      ) &&
      new Set(urls).size === 3
    );
  }
  const asins = b.productAsins;
  if (!asins.every((a) => ASIN.test(a)) || new Set(asins).size !== asins.length) return false;
  if (b.format === 'productCollection') return filled(b.imageAssetId) && asins.length === 3;
  if (b.format === 'video') return filled(b.videoAssetId) && asins.length === 1;
  return filled(b.videoAssetId) && asins.length <= 3;
}

/** Products the creative shows: its ASINs, or for a spotlight its pages' featured ASINs. */
export function brandProducts(b: BrandCreative): string[] {
  return b.format === 'storeSpotlight'
    ? b.subpages
        .filter((p) => p.url || p.asin)
        .map((p) => [p.pageTitle, p.asin].filter(Boolean).join(' · '))
    : b.productAsins;
}
