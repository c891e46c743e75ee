// Ad accounts, Amazon authorization and advertising profiles.
import { queryOptions } from '@tanstack/react-query';
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface AdAccount {
  id: string | number;
  shopId?: string | null;
  isActive?: boolean;
  authStatus?: string | null;
  profileId?: string | number | null;
  marketplaceId?: string | null;
  accountName?: string | null;
  timezone?: string | null;
  currencyCode?: string | null;
  platformAccountName?: string | null;
  platform?: string | null;
}

export interface AdProfile {
  id: string | number;
  countryCode?: string | null;
  marketplaceId?: string | null;
  type?: string | null;
  currencyCode?: string | null;
  timezone?: string | null;
  accountInfo?: { marketplaceStringId?: string | null } | null;
}

export interface AuthorizationShop {
  id: string;
  shopName?: string;
  sellerId?: string;
  marketplace?: string;
  region?: string;
  browserProfileId?: string;
}

export interface AuthorizationProgress {
  status?: string;
  accountId?: string;
  message?: string;
}

/** The accounts list arrives as a bare array or as `{ data: [...] }`. */
export type AccountsAnswer = AdAccount[] | { data?: AdAccount[] } | null;

/** Anything but an array (bare or under `data`) is an empty list. */
export function accountsFrom(answer: AccountsAnswer): AdAccount[] {
  if (Array.isArray(answer)) return answer;
  const data = answer?.data;
  return Array.isArray(data) ? data : [];
}

export const accountKeys = {
  /** The workspace scope's account list. */
  scopeAccounts: ['ads-scope-accounts'] as const,
  accounts: ['ads-accounts'] as const,
  account: (id: string) => ['ads-account', id] as const,
  /** The workspace scope's profiles of one account. */
  scopeProfiles: (accountId: string | null) => ['ads-scope-profiles', accountId] as const,
  profiles: ['ads-profiles'] as const,
  authorizationShops: ['ads-authorization-shops'] as const,
  authorizationStatus: ['ads-authorization-status'] as const,
};

// A disconnect or a profile sync changes what every account and profile read shows.
const accountReads = [
  accountKeys.scopeAccounts,
  accountKeys.accounts,
  ['ads-account'],
  ['ads-scope-profiles'],
  accountKeys.profiles,
  accountKeys.authorizationShops,
  accountKeys.authorizationStatus,
] as const;

export const accountEndpoints = {
  list: endpoint<AccountsAnswer>()('GET', '/ads/accounts'),
  findById: endpoint<AdAccount>()('GET', '/ads/accounts/{id}'),
  disconnect: endpoint<void, { confirmed: boolean }>()('POST', '/ads/accounts/{id}/disconnect', {
    invalidates: accountReads,
  }),
  authorizationStatus: endpoint<{ configured: boolean; message?: string }>()(
    'GET',
    '/ads/auth/amazon/status',
  ),
  shops: endpoint<AuthorizationShop[]>()('GET', '/ads/auth/amazon/shops'),
  authorize: endpoint<{ requestId: string; expiresAt: number }>()('GET', '/ads/auth/amazon'),
  authorizationProgress: endpoint<AuthorizationProgress>()(
    'GET',
    '/ads/auth/amazon/shops/{shopId}/requests/{requestId}/status',
  ),
  authorizationConsent: endpoint<{ url: string }>()(
    'GET',
    '/ads/auth/amazon/shops/{shopId}/requests/{requestId}',
  ),
  profiles: endpoint<AdProfile[]>()('GET', '/ads/profiles'),
  profile: endpoint<AdProfile>()('GET', '/ads/profiles/{id}'),
  syncProfiles: endpoint<{ synced?: number }, { accountId?: string }>()(
    'POST',
    '/ads/profiles/sync',
    { invalidates: accountReads },
  ),
};

const e = accountEndpoints;

export const accountsApi = {
  list: async (): Promise<AdAccount[]> => accountsFrom(await call(e.list)),
  findById: (id: string) => call(e.findById, { params: { id } }),
  disconnect: (id: string, confirmed: boolean) =>
    call(e.disconnect, { params: { id }, body: { confirmed } }),
  authorizationStatus: () => call(e.authorizationStatus),
  shops: () => call(e.shops),
  authorize: (shopId: string) => call(e.authorize, { query: optionalQuery([['shopId', shopId]]) }),
  authorizationProgress: (shopId: string, requestId: string) =>
    call(e.authorizationProgress, { params: { shopId, requestId } }),
  authorizationConsent: (shopId: string, requestId: string) =>
    call(e.authorizationConsent, { params: { shopId, requestId } }),
};

export const profilesApi = {
  list: (accountId?: string | null) =>
    call(e.profiles, { query: optionalQuery([['accountId', accountId]]) }),
  findById: (id: string | number) => call(e.profile, { params: { id } }),
  sync: (body: { accountId?: string } = {}) => call(e.syncProfiles, { body }),
};

/** Cached reads of the workspace scope. */
export const accountQueries = {
  scopeAccounts: () =>
    queryOptions({ queryKey: accountKeys.scopeAccounts, queryFn: () => accountsApi.list() }),
  scopeProfiles: (accountId: string | null) =>
    queryOptions({
      queryKey: accountKeys.scopeProfiles(accountId),
      queryFn: () => profilesApi.list(accountId),
      enabled: accountId !== null,
    }),
};
