// One scope per workspace tab: derived from the tab router's query and the cached account and
// profile lists. Changing it rewrites the tab's query, so a tab's path alone restores its scope.
import { useQuery } from '@tanstack/react-query';
import { createContext, useCallback, useContext, useMemo, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { accountKeys, accountQueries } from '../api/catalogue/accounts';
import { useAccess } from '../access/useAccess';
import {
  applyScopePatch,
  deriveScope,
  isScopeReadyOf,
  offeredProfiles,
  preserveScope,
  scopeErrorOf,
  scopeKeyOf,
  scopedQueryKey as buildScopedKey,
  type AdAccount,
  type AdProfile,
  type AdsScope,
  type ScopePatch,
} from './scopeModel';

export interface AdsScopeValue {
  scope: AdsScope;
  setScope: (patch: ScopePatch) => void;
  resetAccountScope: () => void;
  accounts: AdAccount[];
  profiles: AdProfile[];
  activeAccount: AdAccount | null;
  activeProfile: AdProfile | null;
  scopeKey: string;
  scopedQueryKey: (parts: readonly unknown[], extra?: readonly unknown[]) => unknown[];
  canManage: boolean;
  canRead: boolean;
  scopeError: string | null;
  isScopeReady: boolean;
  isLoadingAccounts: boolean;
  isLoadingProfiles: boolean;
  hasAccounts: boolean;
  hasProfiles: boolean;
  /** A destination with this tab's scope parameters carried over (same rule as the frame). */
  scopedPath: (destination: string) => string;
}

export const ACCOUNTS_KEY = accountKeys.scopeAccounts[0];
export const PROFILES_KEY = accountKeys.scopeProfiles(null)[0];

const ScopeContext = createContext<AdsScopeValue | null>(null);
const NO_ACCOUNTS: AdAccount[] = [];
const NO_PROFILES: AdProfile[] = [];

export function AdsScopeProvider({ children }: { children?: ReactNode }) {
  const location = useLocation();
  const navigate = useNavigate();
  const access = useAccess();

  const accountsQuery = useQuery(accountQueries.scopeAccounts());
  const accounts = accountsQuery.data ?? NO_ACCOUNTS;

  const query = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const chosenAccountId = query.get('adAccountId') || null;
  const account = useMemo(
    () =>
      chosenAccountId === null
        ? null
        : (accounts.find((a) => String(a.id) === chosenAccountId) ?? null),
    [accounts, chosenAccountId],
  );
  const activeId = account ? String(account.id) : null;

  const profilesQuery = useQuery(accountQueries.scopeProfiles(activeId));
  const allProfiles = profilesQuery.data ?? NO_PROFILES;
  const profiles = useMemo(
    () => (Array.isArray(allProfiles) ? offeredProfiles(account, allProfiles) : NO_PROFILES),
    [account, allProfiles],
  );

  const derived = deriveScope({ query, accounts, profiles });
  const scopeKey = scopeKeyOf(derived.scope);
  const scopeError = scopeErrorOf({
    query,
    derived,
    accountsError: accountsQuery.error,
    profilesError: activeId !== null ? profilesQuery.error : null,
    accountsLoaded: accountsQuery.isSuccess,
    profilesLoaded: profilesQuery.isSuccess,
  });

  // Keep the identities stable while the key is unchanged, so effects keyed on them stay quiet.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const scope = useMemo(() => derived.scope, [scopeKey]);
  const activeAccount = derived.activeAccount;
  const activeProfile = derived.activeProfile;

  const searchRef = location.search;
  const pathname = location.pathname;
  const setScope = useCallback(
    (patch: ScopePatch) => {
      const next = applyScopePatch(new URLSearchParams(searchRef), patch).toString();
      navigate({ pathname, search: next ? `?${next}` : '' });
    },
    [navigate, pathname, searchRef],
  );
  const resetAccountScope = useCallback(
    () => setScope({ adAccountId: null, profileId: null }),
    [setScope],
  );
  const scopedQueryKey = useCallback(
    (parts: readonly unknown[], extra: readonly unknown[] = []) =>
      buildScopedKey(scopeKey, parts, extra),
    [scopeKey],
  );
  const scopedPath = useCallback((dest: string) => preserveScope(dest, searchRef), [searchRef]);

  const canManage = access.has('ads:campaign:manage');
  const canRead = access.has('ads:campaign:read');
  const isScopeReady = isScopeReadyOf(derived, scopeError);

  const value = useMemo<AdsScopeValue>(
    () => ({
      scope,
      setScope,
      resetAccountScope,
      accounts,
      profiles,
      activeAccount,
      activeProfile,
      scopeKey,
      scopedQueryKey,
      canManage,
      canRead,
      scopeError,
      isScopeReady,
      isLoadingAccounts: accountsQuery.isLoading,
      isLoadingProfiles: profilesQuery.isLoading,
      hasAccounts: accounts.length > 0,
      hasProfiles: profiles.length > 0,
      scopedPath,
    }),
    [
      scope,
      setScope,
      resetAccountScope,
      accounts,
      profiles,
      activeAccount,
      activeProfile,
      scopeKey,
      scopedQueryKey,
      canManage,
      canRead,
      scopeError,
      isScopeReady,
      accountsQuery.isLoading,
      profilesQuery.isLoading,
      scopedPath,
    ],
  );
  return <ScopeContext.Provider value={value}>{children}</ScopeContext.Provider>;
}

export function useAdsScope(): AdsScopeValue {
  const value = useContext(ScopeContext);
  if (!value) throw new Error('useAdsScope requires AdsScopeProvider');
  return value;
}

/** For shared pieces that may render outside a tab. */
export function useOptionalAdsScope(): AdsScopeValue | null {
  return useContext(ScopeContext);
}
