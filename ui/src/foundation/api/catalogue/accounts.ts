// Ad accounts, Amazon authorization and advertising profiles.
import { jsonBody, request } from '../request';
import { optionalQuery, seg } from '../query';

export interface AdAccount {
  id: string;
  shopId?: string;
  isActive?: boolean;
  authStatus?: string;
  profileId?: string | number;
  marketplaceId?: string;
  accountName?: string;
  timezone?: string;
  currencyCode?: string;
  platformAccountName?: string;
  platform?: string;
  [key: string]: unknown;
}

export interface AdProfile {
  id: string | number;
  countryCode?: string;
  marketplaceId?: string;
  type?: string;
  currencyCode?: string;
  timezone?: string;
  accountInfo?: { marketplaceStringId?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface AuthorizationShop {
  id: string;
  shopName?: string;
  sellerId?: string;
  marketplace?: string;
  region?: string;
  browserProfileId?: string;
  [key: string]: unknown;
}

/** The accounts list arrives as a bare array or as `{ data: [...] }`; anything else is empty. */
export function accountsFrom(answer: unknown): AdAccount[] {
  if (Array.isArray(answer)) return answer as AdAccount[];
  const data = (answer as { data?: unknown } | null)?.data;
  return Array.isArray(data) ? (data as AdAccount[]) : [];
}

export const accountsApi = {
  list: async (): Promise<AdAccount[]> => accountsFrom(await request<unknown>('/ads/accounts')),
  findById: (id: string) => request<AdAccount>(`/ads/accounts/${seg(id)}`),
  disconnect: (id: string, confirmed: boolean) =>
    request<void>(`/ads/accounts/${seg(id)}/disconnect`, {
      method: 'POST',
      body: jsonBody({ confirmed }),
    }),
  authorizationStatus: () =>
    request<{ configured: boolean; message?: string }>('/ads/auth/amazon/status'),
  shops: () => request<AuthorizationShop[]>('/ads/auth/amazon/shops'),
  authorize: (shopId: string) =>
    request<{ requestId: string; expiresAt: number }>(`/ads/auth/amazon${optionalQuery([['shopId', shopId]])}`),
  authorizationProgress: (shopId: string, requestId: string) =>
    request<Record<string, unknown>>(
      `/ads/auth/amazon/shops/${seg(shopId)}/requests/${seg(requestId)}/status`,
    ),
  authorizationConsent: (shopId: string, requestId: string) =>
    request<{ url: string }>(`/ads/auth/amazon/shops/${seg(shopId)}/requests/${seg(requestId)}`),
};

export const profilesApi = {
  list: (accountId?: string | null) =>
    request<AdProfile[]>(`/ads/profiles${optionalQuery([['accountId', accountId]])}`),
  findById: (id: string | number) => request<AdProfile>(`/ads/profiles/${seg(id)}`),
  sync: (body?: Record<string, unknown>) =>
    request<unknown>('/ads/profiles/sync', { method: 'POST', body: jsonBody(body ?? {}) }),
};
