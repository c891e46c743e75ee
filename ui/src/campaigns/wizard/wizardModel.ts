// The wizard's form state and the rules the page applies to it: the input as the server takes it,
// step validity, when the shown job may be replaced by a polled one, and when approval is offered.
import { audiencesOk, categoriesOk, type AudienceEntry, type CategoryTarget } from '../pickers/rules';
import { brandComplete, brandFrom, brandProducts, emptyBrand, type BrandCreative } from './brandCreative';
import { parseAsins, parseKeywords, parseSkus, validMoney, type MatchType } from './bulkParsing';
import type { CreationJob } from './creationJobsApi';

export type CampaignType = 'sponsoredProducts' | 'sponsoredBrands' | 'sponsoredDisplay';
export type Targeting = 'auto' | 'keywords' | 'products' | 'audiences';
export type Strategy = 'LEGACY_FOR_SALES' | 'AUTO_FOR_SALES' | 'MANUAL';

export interface CreationInput {
  accountId: string;
  profileId: string;
  campaignType: CampaignType;
  name: string;
  budget: string;
  currency: 'USD';
  startDate: string;
  endDate?: string;
  portfolioId?: string;
  targeting: Targeting;
  strategy: Strategy;
  adGroupName: string;
  bid: string;
  skus: string[];
  keywords: { text: string; match: string; bid: string }[];
  asins: string[];
  categories?: CategoryTarget[];
  audiences?: AudienceEntry[];
  displayVideo?: DisplayVideo;
  brand?: BrandCreative;
}

export interface DisplayVideo {
  assetId: string;
  assetVersion: string;
}

/** What the form holds: the input's scalars plus the bulk texts as typed. */
export interface WizardForm {
  campaignType: CampaignType;
  name: string;
  budget: string;
  startDate: string;
  endDate: string;
  portfolioId: string;
  targeting: Targeting;
  strategy: Strategy;
  adGroupName: string;
  bid: string;
  skuText: string;
  keywordText: string;
  defaultMatch: MatchType;
  asinText: string;
  /** SD category targets (targeting `products`). */
  categories: CategoryTarget[];
  /** Remarketing and standard audiences (targeting `audiences`). */
  audiences: AudienceEntry[];
  /** The SD video creative when switched on. */
  displayVideo: DisplayVideo | null;
  /** The SB creative; none for the other types. */
  brand: BrandCreative | null;
}

export const TYPE_NAMES: Record<CampaignType, string> = {
  sponsoredProducts: 'Sponsored Products',
  sponsoredDisplay: 'Sponsored Display',
  sponsoredBrands: 'Sponsored Brands',
};
export const TYPE_ORDER: CampaignType[] = ['sponsoredProducts', 'sponsoredDisplay', 'sponsoredBrands'];

export function typeFromParam(value: string | null): CampaignType {
  return value === 'sponsoredBrands' || value === 'sponsoredDisplay' ? value : 'sponsoredProducts';
}

export function defaultTargeting(type: CampaignType): Targeting {
  return type === 'sponsoredBrands' ? 'keywords' : type === 'sponsoredDisplay' ? 'products' : 'auto';
}
export function defaultStrategy(type: CampaignType): Strategy {
  return type === 'sponsoredProducts' ? 'LEGACY_FOR_SALES' : 'MANUAL';
}
export function strategiesOf(type: CampaignType): Strategy[] {
  return type === 'sponsoredProducts' ? ['LEGACY_FOR_SALES', 'AUTO_FOR_SALES', 'MANUAL'] : ['MANUAL'];
}

/** Today in the account's zone (UTC when unknown), YYYY-MM-DD. */
export function todayIn(timeZone: string | null | undefined, now = new Date()): string {
  try {
    return new Intl.DateTimeFormat('en-CA', { timeZone: timeZone || 'UTC' }).format(now);
  } catch {
    return now.toISOString().slice(0, 10);
  }
}

export function emptyForm(type: CampaignType, today: string): WizardForm {
  return {
    campaignType: type,
    name: '',
    budget: '10.00',
    startDate: today,
    endDate: '',
    portfolioId: '',
    targeting: defaultTargeting(type),
    strategy: defaultStrategy(type),
    adGroupName: '',
    bid: '0.50',
    skuText: '',
    keywordText: '',
    defaultMatch: 'EXACT',
    asinText: '',
    categories: [],
    audiences: [],
    displayVideo: null,
    brand: type === 'sponsoredBrands' ? emptyBrand() : null,
  };
}

/** The first remarketing condition offered when audiences are chosen. */
export const DEFAULT_AUDIENCE: AudienceEntry = { event: 'views', relation: 'exactProduct', lookback: 30 };

/** Another type: its default targeting and strategy, no categories or SD video, SB a fresh creative. */
export function withType(form: WizardForm, type: CampaignType): WizardForm {
  return {
    ...form,
    campaignType: type,
    targeting: defaultTargeting(type),
    strategy: defaultStrategy(type),
    categories: [],
    displayVideo: null,
    brand: type === 'sponsoredBrands' ? emptyBrand() : null,
  };
}

/** Another targeting drops the categories; audiences start with one condition. */
export function withTargeting(form: WizardForm, targeting: Targeting): WizardForm {
  const audiences = targeting === 'audiences' && form.audiences.length === 0 ? [DEFAULT_AUDIENCE] : form.audiences;
  return { ...form, targeting, categories: [], audiences };
}

/** A saved input back in the form: one entry per line, keywords as text, match and bid by tabs. */
export function formFromInput(input: CreationInput): WizardForm {
  return {
    campaignType: input.campaignType,
    name: input.name,
    budget: input.budget,
    startDate: input.startDate,
    endDate: input.endDate ?? '',
    portfolioId: input.portfolioId ?? '',
    targeting: input.targeting,
    strategy: input.strategy,
    adGroupName: input.adGroupName,
    bid: input.bid,
    skuText: input.skus.join('\n'),
    keywordText: input.keywords.map((k) => `${k.text}\t${k.match}\t${k.bid}`).join('\n'),
    defaultMatch: (input.keywords[0]?.match as MatchType) ?? 'EXACT',
    asinText: input.asins.join('\n'),
    categories: input.categories ?? [],
    audiences: input.audiences ?? [],
    displayVideo: input.displayVideo ?? null,
    brand: input.campaignType === 'sponsoredBrands' ? brandFrom(input.brand) : null,
  };
}

export function bulkOf(form: WizardForm) {
  return {
    keywords: parseKeywords(
      form.keywordText,
      { match: form.defaultMatch, bid: form.bid },
      form.campaignType === 'sponsoredBrands',
    ),
    asins: parseAsins(form.asinText),
  };
}

/** The input as it is sent: lists only where the targeting uses them. */
export function inputOf(form: WizardForm, scope: { accountId: string; profileId: string }): CreationInput {
  const { keywords, asins } = bulkOf(form);
  const input: CreationInput = {
    accountId: scope.accountId,
    profileId: scope.profileId,
    campaignType: form.campaignType,
    name: form.name,
    budget: form.budget,
    currency: 'USD',
    startDate: form.startDate,
    targeting: form.targeting,
    strategy: form.strategy,
    adGroupName: form.adGroupName,
    bid: form.bid,
    skus: form.campaignType === 'sponsoredBrands' ? [] : parseSkus(form.skuText),
    keywords:
      form.targeting === 'keywords'
        ? keywords.entries.map((k) => ({ text: k.text, match: k.match, bid: k.bid }))
        : [],
    asins: form.targeting === 'products' ? asins.entries.map((a) => a.asin) : [],
  };
  if (form.endDate) input.endDate = form.endDate;
  if (form.portfolioId) input.portfolioId = form.portfolioId;
  const sd = form.campaignType === 'sponsoredDisplay';
  if (sd && form.targeting === 'products') input.categories = form.categories;
  if (form.targeting === 'audiences') input.audiences = form.audiences;
  if (sd && form.displayVideo) input.displayVideo = form.displayVideo;
  if (form.campaignType === 'sponsoredBrands') input.brand = form.brand ?? emptyBrand();
  return input;
}

/** Products the review and the summary count: SKUs, or the SB creative's ASINs or pages. */
export function productCount(input: CreationInput): number {
  return input.campaignType === 'sponsoredBrands' && input.brand
    ? brandProducts(input.brand).length
    : input.skus.length;
}

export const STEP_COUNT = 4;

/** Whether step `step` (0 basics, 1 delivery, 2 ad group and targeting, 3 review) may be left. */
export function stepValid(form: WizardForm, step: number): boolean {
  if (step === 0) return form.name.trim() !== '' && [...form.name].length <= 128 && form.startDate !== '';
  if (step === 1) return validMoney(form.budget);
  const { keywords, asins } = bulkOf(form);
  const sd = form.campaignType === 'sponsoredDisplay';
  const groupOk = form.adGroupName.trim() !== '' && [...form.adGroupName].length <= 128 && validMoney(form.bid);
  const productsOk =
    form.campaignType === 'sponsoredBrands' ? brandComplete(form.brand) : parseSkus(form.skuText).length > 0;
  if (!groupOk || !productsOk) return false;
  if (sd && form.displayVideo && !(form.displayVideo.assetId && form.displayVideo.assetVersion)) return false;
  const categories = sd && form.targeting === 'products' ? form.categories : [];
  if (!categoriesOk(categories, asins.entries.length)) return false;
  switch (form.targeting) {
    case 'auto':
      return true;
    case 'keywords':
      return keywords.entries.length > 0 && keywords.issues.length === 0;
    case 'products':
      return asins.entries.length + categories.length > 0 && asins.issues.length === 0;
    case 'audiences':
      return audiencesOk(form.audiences);
    default:
      return false;
  }
}

export function bulkIssues(form: WizardForm): number {
  const { keywords, asins } = bulkOf(form);
  return (
    (form.targeting === 'keywords' ? keywords.issues.length : 0) +
    (form.targeting === 'products' ? asins.issues.length : 0)
  );
}

/** A polled job replaces the shown one only when it is the same job and not older. */
export function acceptPolled(shown: CreationJob | null, polled: CreationJob): boolean {
  return shown !== null && shown.id === polled.id && polled.version >= shown.version;
}

export function underWay(job: CreationJob | null): boolean {
  return job !== null && job.status !== 'draft' && job.status !== 'ready';
}

export function polling(job: CreationJob | null): boolean {
  return job !== null && (job.status === 'queued' || job.status === 'running');
}

export function canApprove(job: CreationJob | null, now = Date.now()): boolean {
  return (
    job !== null &&
    job.status === 'ready' &&
    !!job.inputHash &&
    !!job.previewExpiresAt &&
    Date.parse(job.previewExpiresAt) > now
  );
}

/** The first step whose outcome is unclear (an Amazon id may settle it). */
export function unclearStep(job: CreationJob | null) {
  return job?.steps.find((s) => s.state === 'unknown' || s.state === 'running') ?? null;
}

export const RECEIPT_ID = /^[0-9]{1,64}$/;

export function newRequestKey(): string {
  return typeof crypto !== 'undefined' && 'randomUUID' in crypto
    ? crypto.randomUUID()
    : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

/** The management page of the input's type. */
export function pageOf(type: CampaignType): string {
  return type === 'sponsoredBrands' ? '/sb' : type === 'sponsoredDisplay' ? '/sd' : '/sp';
}

/** A list text after a picker chose (appended once) or unchose (every matching line removed) a value;
 *  other lines stay as typed. */
export function toggleLine(text: string, value: string, on: boolean, fold = (s: string) => s.trim().toUpperCase()): string {
  const lines = text.split(/\r?\n/);
  const key = fold(value);
  if (on) {
    if (lines.some((l) => fold(l) === key)) return text;
    while (lines.length && lines[lines.length - 1].trim() === '') lines.pop();
    return [...lines, value].join('\n');
  }
  return lines.filter((l) => fold(l) !== key).join('\n');
}

/** The text matching a picker's new list: what it added is appended, what it dropped removed. */
export function syncLines(text: string, before: readonly string[], after: readonly string[], fold?: (s: string) => string): string {
  let next = text;
  for (const v of before) if (!after.includes(v)) next = toggleLine(next, v, false, fold);
  for (const v of after) if (!before.includes(v)) next = toggleLine(next, v, true, fold);
  return next;
}
