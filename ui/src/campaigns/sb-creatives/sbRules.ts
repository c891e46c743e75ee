// SB creative rules shared by the page and its dialogs: the four types, what each dialog checks
// before sending, the request body, the ASIN and page lists, and how versions and reviews read.
export const SB_TYPES = ['brandVideo', 'productCollection', 'storeSpotlight', 'video'] as const;
export type SbType = (typeof SB_TYPES)[number];

export const TYPE_PATH: Record<SbType, string> = {
  brandVideo: 'BRAND_VIDEO',
  productCollection: 'PRODUCT_COLLECTION',
  storeSpotlight: 'STORE_SPOTLIGHT',
  video: 'VIDEO',
};

export interface SubPage {
  pageTitle: string;
  storePageUrl: string;
}

export interface SbDraft {
  brandName: string;
  brandLogoAssetId: string;
  videoAssetId: string;
  customImageAssetId: string;
  headlineText: string;
  asins: string[];
  subpages: SubPage[];
}

export const emptyDraft = (): SbDraft => ({
  brandName: '',
  brandLogoAssetId: '',
  videoAssetId: '',
  customImageAssetId: '',
  headlineText: '',
  asins: [],
  subpages: [],
});

/** The first refusal of the dialog, as a message key, or null. */
export function draftProblem(type: SbType, accountId: string, d: SbDraft): string | null {
  if (!accountId) return type === 'brandVideo' ? 'sb.validate.accountRequired' : 'sbPage.selectAccount';
  const brand = d.brandName.trim() !== '';
  const logo = d.brandLogoAssetId.trim() !== '';
  const video = d.videoAssetId.trim() !== '';
  switch (type) {
    case 'brandVideo':
      if (!brand) return 'sb.validate.brandNameRequired';
      if (!video) return 'sb.validate.videoAssetRequired';
      if (!logo) return 'sb.validate.brandLogoRequired';
      if (d.asins.length < 1) return 'sb.validate.asinMin1';
      return null;
    case 'productCollection':
      if (!brand) return 'sbPage.brandNameRequired';
      if (!logo) return 'sbPage.brandLogoRequired';
      if (d.asins.length < 1 || d.asins.length > 3) return 'sbPage.select13Asins';
      return null;
    case 'storeSpotlight':
      if (!brand) return 'sbPage.brandNameRequired';
      if (!logo) return 'sbPage.brandLogoRequired';
      if (d.subpages.length < 3) return 'sbPage.pagesMin3';
      return null;
    case 'video':
      return video ? null : 'sbPage.videoRequired';
  }
}

/** The request body: values as typed; empty optional ids left out. */
export function requestBody(type: SbType, accountId: string, adId: string, d: SbDraft): Record<string, unknown> {
  const body: Record<string, unknown> = { accountId, adId };
  const put = (key: string, value: string) => {
    if (value !== '') body[key] = value;
  };
  if (type === 'video') {
    if (d.videoAssetId !== '') body.videoAssetIds = [d.videoAssetId];
    return body;
  }
  body.brandName = d.brandName;
  put('brandLogoAssetID', d.brandLogoAssetId);
  if (type === 'brandVideo' && d.videoAssetId !== '') body.videoAssetIds = [d.videoAssetId];
  if (type === 'productCollection') put('customImageAssetID', d.customImageAssetId);
  body.headlineText = d.headlineText;
  if (type === 'storeSpotlight') body.subpages = d.subpages;
  else body.asins = d.asins;
  return body;
}

/** Adds an ASIN (trimmed, upper-cased); `duplicate` when it is listed already. */
export function addAsin(list: string[], entry: string): { list: string[]; duplicate: boolean } {
  const asin = entry.trim().toUpperCase();
  if (!asin) return { list, duplicate: false };
  if (list.includes(asin)) return { list, duplicate: true };
  return { list: [...list, asin], duplicate: false };
}

/** Adds a page when both its title and address are given (trimmed), else null. */
export function addPage(list: SubPage[], title: string, url: string): SubPage[] | null {
  if (!title.trim() || !url.trim()) return null;
  return [...list, { pageTitle: title.trim(), storePageUrl: url.trim() }];
}

type Loose = Record<string, unknown>;
const s = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' ? String(v) : null);
const o = (v: unknown): Loose => (v && typeof v === 'object' ? (v as Loose) : {});

/** A draft prefilled from a version's creative properties. */
export function draftFrom(version: Loose): SbDraft {
  const p = o(version.creativeProperties);
  const list = (v: unknown) => (Array.isArray(v) ? v.map(String) : []);
  return {
    brandName: s(p.brandName) ?? s(version.brandName) ?? '',
    brandLogoAssetId: s(p.brandLogoAssetId) ?? '',
    videoAssetId: list(p.videoAssetIds)[0] ?? '',
    customImageAssetId: s(p.customImageAssetId) ?? '',
    headlineText: s(p.headline) ?? s(version.headlineText) ?? '',
    asins: list(p.asins),
    subpages: (Array.isArray(p.subpages) ? p.subpages : []).map((x) => ({
      pageTitle: s(o(x).pageTitle) ?? '',
      storePageUrl: s(o(x).storePageUrl) ?? s(o(x).url) ?? '',
    })),
  };
}

export function versionLabel(v: Loose): string {
  return s(v.creativeVersion) ?? s(v.creativeId) ?? '-';
}

export function versionName(v: Loose): string {
  const p = o(v.creativeProperties);
  return s(p.headline) ?? s(v.name) ?? s(v.headlineText) ?? s(p.brandName) ?? s(v.brandName) ?? '-';
}

export function versionUpdated(v: Loose): string | null {
  return s(v.lastUpdateTime) ?? s(v.lastUpdatedDateTime) ?? s(v.lastUpdatedDate) ?? s(v.creationDate);
}

export function reviewColor(v: Loose): 'teal' | 'red' | 'yellow' {
  const c = s(v.creativeStatus);
  const m = s(v.moderationStatus);
  if (c === 'APPROVED_BY_MODERATION' || c === 'PUBLISHED' || m === 'approved') return 'teal';
  if (c === 'REJECTED_BY_MODERATION' || m === 'rejected') return 'red';
  return 'yellow';
}

/** The list of an answer: an array, or an object holding it under one of `keys`. */
export function listOf(answer: unknown, keys: string[]): Loose[] {
  if (Array.isArray(answer)) return answer as Loose[];
  for (const k of keys) {
    const v = o(answer)[k];
    if (Array.isArray(v)) return v as Loose[];
  }
  return [];
}

export const nextTokenOf = (answer: unknown): string | null => s(o(answer).nextToken);

/** Next is possible with a token that is neither the current one nor already on the stack. */
export function canGoNext(token: string | null, current: string | null, stack: (string | null)[], loading: boolean): boolean {
  return !!token && !loading && token !== current && !stack.includes(token);
}

export interface ModerationRow {
  creative: string | null;
  version: string | null;
  status: string | null;
  reason: string | null;
  at: string | null;
}

export function moderationRow(m: Loose): ModerationRow {
  let reason = s(m.rejectionReason);
  if (!reason && Array.isArray(m.reasons)) {
    const texts = m.reasons.map((r) => (typeof r === 'string' ? r : (s(o(r).message) ?? s(o(r).reason) ?? ''))).filter(Boolean);
    reason = texts.length ? texts.join('；') : null;
  }
  return {
    creative: s(m.adId) ?? s(m.creativeId),
    version: s(m.version) ?? s(m.creativeVersion),
    status: s(m.moderationStatus) ?? s(m.status),
    reason,
    at: s(m.creationTime) ?? s(m.submittedAt) ?? s(m.creationDate),
  };
}
