// The workspace scope: derived on every render from the tab's query and the two server lists.
// Everything here is pure so that the provider, the navigation resolver and tests share one rule.
import type { AdAccount, AdProfile } from '../api/catalogue/accounts';
import { defaultRange, isValidDate } from './dates';

export const ATTRIBUTION_WINDOWS = ['1d', '7d', '14d', '30d'] as const;
export type AttributionWindow = (typeof ATTRIBUTION_WINDOWS)[number];
export const DEFAULT_ATTRIBUTION: AttributionWindow = '7d';

/** SB and SD data exist only for the 14-day window. */
export function fixedAttributionFor(adType: string): AttributionWindow | undefined {
  const t = adType.toLowerCase();
  return t === 'sb' || t === 'sd' || t === 'sponsoredbrands' || t === 'sponsoreddisplay'
    ? '14d'
    : undefined;
}

export type { AdAccount, AdProfile };

export interface AdsScope {
  platform: 'amazon';
  adAccountId: string | null;
  profileId: string | null;
  marketplaceId: string | null;
  currency: string | null;
  timezone: string | null;
  from: string;
  to: string;
  attributionWindow: AttributionWindow;
}

export const SCOPE_PARAMS = [
  'adAccountId',
  'profileId',
  'from',
  'to',
  'attributionWindow',
] as const;
export type ScopeParam = (typeof SCOPE_PARAMS)[number];
export type ScopePatch = Partial<Record<ScopeParam, string | null | undefined>>;

/** Parameters that belong to one account's page state and must not survive a change of shop. */
export const PAGE_PARAMS = ['campaignId', 'adGroupId', 'entity', 'search', 'status', 'page', 'job'];

export const SCOPE_ERRORS = {
  account: 'Invalid advertising account',
  profile: 'Invalid advertising profile',
  dates: 'Invalid date range',
} as const;

const text = (v: unknown): string | null =>
  v === null || v === undefined || v === '' ? null : String(v);
const nonEmpty = (v: string | null | undefined): string | null => (v ? v : null);

export function findAccount(accounts: readonly AdAccount[], id: string | null): AdAccount | null {
  if (id === null) return null;
  return accounts.find((a) => String(a.id) === id) ?? null;
}

/** Profiles offered for an account: only its own profile when it names one, else all. */
export function offeredProfiles(
  account: AdAccount | null,
  profiles: readonly AdProfile[],
): AdProfile[] {
  if (!account) return [];
  const own = text(account.profileId);
  return own === null ? [...profiles] : profiles.filter((p) => String(p.id) === own);
}

export interface ScopeInputs {
  query: URLSearchParams;
  accounts: readonly AdAccount[];
  /** Offered profiles (already narrowed by `offeredProfiles`). */
  profiles: readonly AdProfile[];
  now?: Date;
}

export interface DerivedScope {
  scope: AdsScope;
  activeAccount: AdAccount | null;
  activeProfile: AdProfile | null;
}

export function deriveScope({ query, accounts, profiles, now }: ScopeInputs): DerivedScope {
  const adAccountId = nonEmpty(query.get('adAccountId'));
  const activeAccount = findAccount(accounts, adAccountId);
  const profileId = nonEmpty(query.get('profileId')) ?? text(activeAccount?.profileId);
  const activeProfile =
    activeAccount && profileId !== null
      ? (profiles.find((p) => String(p.id) === profileId) ?? null)
      : null;

  const marketplaceId =
    text(activeProfile?.marketplaceId) ??
    text(activeProfile?.accountInfo?.marketplaceStringId) ??
    text(activeAccount?.marketplaceId);
  const currency = text(activeProfile?.currencyCode) ?? text(activeAccount?.currencyCode);
  const timezone = activeAccount
    ? (text(activeProfile?.timezone) ?? text(activeAccount.timezone) ?? 'UTC')
    : null;

  const qFrom = query.get('from');
  const qTo = query.get('to');
  const fallback = defaultRange(timezone ?? 'UTC', now);
  const win = query.get('attributionWindow');

  return {
    scope: {
      platform: 'amazon',
      adAccountId,
      profileId,
      marketplaceId,
      currency,
      timezone,
      from: isValidDate(qFrom) ? qFrom : fallback.from,
      to: isValidDate(qTo) ? qTo : fallback.to,
      attributionWindow: (ATTRIBUTION_WINDOWS as readonly string[]).includes(win ?? '')
        ? (win as AttributionWindow)
        : DEFAULT_ATTRIBUTION,
    },
    activeAccount,
    activeProfile,
  };
}

/** The record as JSON text with its fields in a fixed order; equal keys mean equal scopes. */
export function scopeKeyOf(scope: AdsScope): string {
  return JSON.stringify({
    platform: scope.platform,
    adAccountId: scope.adAccountId,
    profileId: scope.profileId,
    marketplaceId: scope.marketplaceId,
    currency: scope.currency,
    timezone: scope.timezone,
    from: scope.from,
    to: scope.to,
    attributionWindow: scope.attributionWindow,
  });
}

export function scopedQueryKey(
  scopeKey: string,
  parts: readonly unknown[],
  extra: readonly unknown[] = [],
): unknown[] {
  return ['ads', scopeKey, ...parts, ...extra];
}

export interface ScopeErrorInputs {
  query: URLSearchParams;
  derived: DerivedScope;
  accountsError: unknown;
  profilesError: unknown;
  accountsLoaded: boolean;
  profilesLoaded: boolean;
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The first scope problem, or null. */
export function scopeErrorOf(i: ScopeErrorInputs): string | null {
  if (i.accountsError) return errorMessage(i.accountsError);
  if (i.profilesError) return errorMessage(i.profilesError);
  const { scope, activeAccount, activeProfile } = i.derived;
  if (scope.adAccountId !== null && i.accountsLoaded && !activeAccount) return SCOPE_ERRORS.account;
  if (scope.profileId !== null && activeAccount && i.profilesLoaded && !activeProfile)
    return SCOPE_ERRORS.profile;
  const qFrom = i.query.get('from');
  const qTo = i.query.get('to');
  if ((qFrom !== null && !isValidDate(qFrom)) || (qTo !== null && !isValidDate(qTo)))
    return SCOPE_ERRORS.dates;
  if (scope.from > scope.to) return SCOPE_ERRORS.dates;
  return null;
}

export function isScopeReadyOf(derived: DerivedScope, scopeError: string | null): boolean {
  return (
    derived.activeAccount !== null &&
    scopeError === null &&
    (derived.scope.profileId === null || derived.activeProfile !== null)
  );
}

/**
 * The query after a scope change: a new account or profile drops the page's own parameters (and a
 * new account also its profile); each patched scope parameter is set, or deleted when empty.
 */
export function applyScopePatch(current: URLSearchParams, patch: ScopePatch): URLSearchParams {
  const next = new URLSearchParams(current);
  const changed = (name: 'adAccountId' | 'profileId') =>
    name in patch && nonEmpty(patch[name] ?? null) !== nonEmpty(current.get(name));
  const accountChanged = changed('adAccountId');
  if (accountChanged || changed('profileId')) {
    for (const p of PAGE_PARAMS) next.delete(p);
    if (accountChanged) next.delete('profileId');
  }
  for (const name of SCOPE_PARAMS) {
    if (!(name in patch)) continue;
    const value = patch[name];
    if (typeof value === 'string' && value !== '') next.set(name, value);
    else next.delete(name);
  }
  return next;
}

const SCOPED_EXACT = new Set([
  '/ad-accounts',
  '/portfolios',
  '/search-terms',
  '/placements',
  '/automation',
  '/bid-rules',
  '/schedule',
  '/alerts',
  '/warnings',
  '/creatives',
  '/sb-creatives',
  '/stores',
  '/operation-log',
  '/snapshots',
  '/dashboard',
]);

function takesScope(destination: string): boolean {
  if (destination === '/') return true;
  if (destination.startsWith('/reports/') || destination.startsWith('/campaigns/')) return true;
  const m = /^(\/[^?/]*)([/?].*)?$/.exec(destination);
  if (!m) return false;
  const [, head, rest = ''] = m;
  if (['/sp', '/sb', '/sd'].includes(head))
    return rest === '' || rest[0] === '/' || rest[0] === '?';
  return SCOPED_EXACT.has(head) && (rest === '' || rest[0] === '?');
}

/**
 * Carries the scope parameters of a source query to a destination path. Overviews take only the
 * dates and window; a profile follows only when the account stays the same.
 */
export function preserveScope(destination: string, source: URLSearchParams | string): string {
  if (!takesScope(destination)) return destination;
  const src = typeof source === 'string' ? new URLSearchParams(source) : source;
  const q = destination.indexOf('?');
  const path = q < 0 ? destination : destination.slice(0, q);
  const ownQuery = q < 0 ? '' : destination.slice(q + 1);
  const own = new URLSearchParams(ownQuery);
  const overview = path === '/' || path === '/dashboard';
  const carryAccount =
    nonEmpty(own.get('adAccountId')) ??
    nonEmpty(src.get('overviewAccountId')) ??
    nonEmpty(src.get('adAccountId'));
  const sameAccount = carryAccount === nonEmpty(src.get('adAccountId'));

  const added = new URLSearchParams();
  for (const name of SCOPE_PARAMS) {
    if (overview && (name === 'adAccountId' || name === 'profileId')) continue;
    if (name === 'profileId' && !sameAccount) continue;
    const value = name === 'adAccountId' ? carryAccount : nonEmpty(src.get(name));
    if (value !== null && !own.has(name)) added.append(name, value);
  }
  const combined = [ownQuery, added.toString()].filter(Boolean).join('&');
  return combined ? `${path}?${combined}` : path;
}
