// The search-term view's rules without React: which rows show, what a selection presets, which
// destinations and match types are offered, the bid check, the distinct terms and when a batch may
// be sent.
import type {
  HarvestBody,
  HarvestMatchType,
  SearchTermRow,
} from '../../foundation/api/catalogue/searchTerms';

export type Tab = 'all' | 'converted' | 'waste';
export type Mode = 'target' | 'negative';
export type Level = 'adgroup' | 'campaign';
export type ShownMatch = 'exact' | 'phrase' | 'broad';

export interface CampaignOption {
  id: string;
  campaignName: string;
  campaignType: string;
  targetingType?: string | null;
}

/** A row's identity: the same term may show under several source ad groups. */
export const rowKey = (r: SearchTermRow): string =>
  JSON.stringify([r.campaignId ?? '', r.adGroupId ?? '', r.searchTerm]);

export function rowsShown(
  rows: readonly SearchTermRow[],
  opts: { tab: Tab; search: string; typedCampaignIds: ReadonlySet<string> | null },
): SearchTermRow[] {
  const needle = opts.search.trim().toLowerCase();
  return rows.filter((r) => {
    if (opts.typedCampaignIds && !(r.campaignId && opts.typedCampaignIds.has(r.campaignId)))
      return false;
    if (needle && !r.searchTerm.toLowerCase().includes(needle)) return false;
    const orders = r.orders ?? 0;
    if (opts.tab === 'converted') return orders > 0;
    if (opts.tab === 'waste') return (r.spend ?? 0) > 0 && orders === 0;
    return true;
  });
}

/** Trimmed terms without duplicates, in first-seen order (case is kept apart). */
export function distinctTerms(rows: readonly SearchTermRow[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const r of rows) {
    const term = r.searchTerm.trim();
    if (!term || seen.has(term)) continue;
    seen.add(term);
    out.push(term);
  }
  return out;
}

/** Destination and ad group preset from a selection sharing one source. */
export function presetDestination(rows: readonly SearchTermRow[]): {
  campaignId: string | null;
  adGroupId: string | null;
} {
  const campaigns = new Set(rows.map((r) => r.campaignId ?? ''));
  if (rows.length === 0 || campaigns.size !== 1 || !rows[0]!.campaignId)
    return { campaignId: null, adGroupId: null };
  const groups = new Set(rows.map((r) => r.adGroupId ?? ''));
  return {
    campaignId: rows[0]!.campaignId,
    adGroupId: groups.size === 1 && rows[0]!.adGroupId ? rows[0]!.adGroupId : null,
  };
}

/** Display campaigns take no keywords; auto-targeting ones take negatives only. */
export const destinationCampaigns = <C extends CampaignOption>(
  campaigns: readonly C[],
  mode: Mode,
): C[] =>
  campaigns.filter(
    (c) =>
      c.campaignType !== 'sponsoredDisplay' &&
      c.campaignType !== 'sd' &&
      (mode === 'negative' || c.targetingType !== 'auto'),
  );

export const levelsFor = (mode: Mode): Level[] =>
  mode === 'target' ? ['adgroup'] : ['adgroup', 'campaign'];

export const matchTypesFor = (mode: Mode): ShownMatch[] =>
  mode === 'target' ? ['exact', 'phrase', 'broad'] : ['exact', 'phrase'];

export function sentMatchType(mode: Mode, match: ShownMatch): HarvestMatchType {
  if (mode === 'target') return match;
  return match === 'phrase' ? 'negativePhrase' : 'negativeExact';
}

/** Digits with at most two decimals, above 0; whole units only for JPY. */
export function bidValid(text: string, currency?: string | null): boolean {
  const s = text.trim();
  if (!/^\d+(\.\d{1,2})?$/.test(s)) return false;
  const value = Number(s);
  if (!(value > 0)) return false;
  return currency !== 'JPY' || Number.isInteger(value);
}

export interface DialogChoice {
  mode: Mode;
  campaignId: string | null;
  level: Level;
  adGroupId: string | null;
  bid: string;
  confirmed: boolean;
}

export function canSend(
  c: DialogChoice,
  campaigns: readonly CampaignOption[],
  adGroupIds: readonly string[],
  opts: { currency?: string | null; hasResults: boolean; termCount: number },
): boolean {
  const offered = destinationCampaigns(campaigns, c.mode);
  if (!c.campaignId || !offered.some((o) => o.id === c.campaignId)) return false;
  if (c.mode === 'target' && c.level !== 'adgroup') return false;
  if (c.level === 'adgroup' && !(c.adGroupId && adGroupIds.includes(c.adGroupId))) return false;
  if (c.mode === 'target' && !bidValid(c.bid, opts.currency)) return false;
  return c.confirmed && !opts.hasResults && opts.termCount > 0;
}

/** One request body per term; every term gets its own key when the batch starts. */
export function batchBodies(
  terms: readonly string[],
  c: DialogChoice & { campaignId: string; match: ShownMatch; campaignType: string },
  newKey: () => string = () => crypto.randomUUID(),
): HarvestBody[] {
  return terms.map((term) => ({
    searchTerm: term,
    campaignId: c.campaignId,
    ...(c.level === 'adgroup' && c.adGroupId ? { adGroupId: c.adGroupId } : {}),
    asNegative: c.mode === 'negative',
    matchType: sentMatchType(c.mode, c.match),
    ...(c.mode === 'target' ? { bid: Number(c.bid.trim()) } : {}),
    campaignType: c.campaignType,
    requestKey: newKey(),
  }));
}

export type TermResult =
  | { kind: 'succeeded' }
  | { kind: 'exists' }
  | { kind: 'failed'; message: string }
  /** Amazon's answer was lost: the term may only be checked again under the same key. */
  | { kind: 'unknown'; message: string };
