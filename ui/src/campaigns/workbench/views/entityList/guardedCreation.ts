// The pure half of guarded creation: which failures end a request and which leave its outcome
// open, where the pending request lives in session storage, and which reconciliation ids may be
// sent. A request is written to storage before it leaves, so a reload or crash during the call
// still finds it.
import { isApiError } from '../../../../foundation/api/request';

/** The creation request as sent: the form's values plus the request key and flags. */
export interface CreationRequest {
  requestKey: string;
  checkOnly?: boolean;
  reconcilePlatformId?: string;
  [field: string]: unknown;
}

const DEFINITE_STATUSES = new Set([400, 401, 403, 404, 422]);

/**
 * A definite failure means nothing was created: the body says `rejected`, or the status is one of
 * 400, 401, 403, 404 and 422 without a body saying `unknown`. Everything else (no answer, a time-out,
 * another status, a body saying `unknown`) leaves the outcome open.
 */
export function isDefiniteFailure(error: unknown): boolean {
  if (!isApiError(error)) return false;
  const status = (error.responseBody as { status?: unknown } | null | undefined)?.status;
  if (status === 'unknown') return false;
  if (status === 'rejected') return true;
  return DEFINITE_STATUSES.has(error.status);
}

export interface Scope {
  organisationId: string | null | undefined;
  userId: string | null | undefined;
  accountId: string;
  profileId: string;
}

/** The key of the user's audience creation, and the prefix of every list's pending slot. */
export function userKey(scope: Scope): string {
  return JSON.stringify([
    'ads-audience-attempt',
    scope.organisationId ?? '',
    scope.userId || 'unavailable',
    scope.accountId,
    scope.profileId,
  ]);
}

/** The session storage key of one list's pending creation. */
export function pendingKey(scope: Scope, listKey: string): string {
  return JSON.stringify(['ads-child-attempt', userKey(scope), listKey]);
}

export function readPending(key: string): CreationRequest | null {
  try {
    const text = sessionStorage.getItem(key);
    if (!text) return null;
    const value = JSON.parse(text) as unknown;
    if (value && typeof value === 'object' && typeof (value as CreationRequest).requestKey === 'string')
      return value as CreationRequest;
  } catch {
    // unreadable storage counts as nothing pending
  }
  return null;
}

export function writePending(key: string, request: CreationRequest): void {
  sessionStorage.setItem(key, JSON.stringify(request));
}

export function clearPending(key: string): void {
  sessionStorage.removeItem(key);
}

/** Amazon ids have 1 to 19 digits. */
export function isPlatformId(text: string): boolean {
  return /^[0-9]{1,19}$/.test(text.trim());
}

/**
 * The creation-attempts resource of a list: keys containing "keyword" use `keywords`,
 * "ad-groups" `ad-groups`, "product-ads" `product-ads`, all others `product-targets`.
 */
export function attemptsResource(listKey: string): string {
  if (listKey.includes('keyword')) return 'keywords';
  if (listKey.includes('ad-groups')) return 'ad-groups';
  if (listKey.includes('product-ads')) return 'product-ads';
  return 'product-targets';
}

/** What a request is called in the recovery panel and the unresolved list. */
export function requestLabel(request: Record<string, unknown>): string {
  for (const field of ['name', 'keywordText', 'sku', 'asin', 'targetValue']) {
    const value = request[field];
    if (typeof value === 'string' && value) return value;
  }
  const category = request.category as { categoryId?: unknown } | undefined;
  if (category && category.categoryId !== undefined) return String(category.categoryId);
  return '';
}

const AD_TYPES: Record<string, string> = {
  sp: 'sponsoredProducts',
  sb: 'sponsoredBrands',
  sd: 'sponsoredDisplay',
};

/** Whether an unresolved request belongs in a list (ad type, negativity, level, category). */
export function belongsToList(
  request: Record<string, unknown>,
  listKey: string,
  adType: 'sp' | 'sb' | 'sd',
): boolean {
  const type = request.campaignType;
  if (type !== undefined && type !== AD_TYPES[adType] && type !== adType) return false;
  const hasCategory = request.category !== undefined && request.category !== null;
  if ((listKey === 'sd-refined-targets') !== hasCategory) return false;
  if (listKey.includes('keyword') || listKey.includes('targets')) {
    const campaignLevel = request.level === 'campaign';
    const negative = request.isNegative === true || campaignLevel;
    if (negative !== listKey.includes('negative')) return false;
    if (campaignLevel !== listKey.includes('campaign-negative')) return false;
  }
  return true;
}
