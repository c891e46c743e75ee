import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import {
  adoptTokens,
  displayName,
  FRESHNESS_INTERVAL_MS,
  isSignedIn,
  keepFresh,
  onTokensChanged,
  refresh as refreshSession,
  restore,
  setAuthSource,
  signIn,
  signOut,
  storedRecord,
  subscribeToShellEvents,
  TEXTS,
} from './sessionClient';
import type { TokenRecord } from './tokens';

export interface AuthState {
  isAuthenticated: boolean;
  isLoading: boolean;
  /** The stored record. */
  tokens: TokenRecord | null;
  displayName: string;
  error: string | null;
}

export interface AuthContextValue extends AuthState {
  login(companyName: string, username: string, password: string): Promise<void>;
  /** Signs out without leaving the page; false (with `error` set) when it failed. */
  logout(): Promise<boolean>;
  refresh(organisationId?: string): Promise<TokenRecord>;
  /** Republishes the state from the session client. */
  sync(): void;
}

const AuthContext = createContext<AuthContextValue | null>(null);

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

function snapshot(): Pick<AuthState, 'isAuthenticated' | 'tokens' | 'displayName'> {
  return { isAuthenticated: isSignedIn(), tokens: storedRecord(), displayName: displayName() };
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<AuthState>(() => ({
    ...snapshot(),
    isLoading: true,
    error: null,
  }));
  const mounted = useRef(true);
  const publish = useCallback((patch: Partial<AuthState> = {}) => {
    if (!mounted.current) return;
    setState((s) => ({ ...s, ...snapshot(), ...patch }));
  }, []);

  useEffect(() => {
    mounted.current = true;
    restore()
      .catch(() => false)
      .finally(() => publish({ isLoading: false }));
    const offTokens = onTokensChanged(() => publish());
    const offShell = subscribeToShellEvents();

    const fresh = () => {
      keepFresh().finally(() => publish());
    };
    const timer = window.setInterval(fresh, FRESHNESS_INTERVAL_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible') fresh();
    };
    window.addEventListener('focus', fresh);
    window.addEventListener('online', fresh);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      mounted.current = false;
      offTokens();
      offShell();
      window.clearInterval(timer);
      window.removeEventListener('focus', fresh);
      window.removeEventListener('online', fresh);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [publish]);

  const login = useCallback(
    async (companyName: string, username: string, password: string) => {
      publish({ isLoading: true, error: null });
      try {
        const record = await signIn(companyName, username, password);
        await adoptTokens(record, `${companyName} · ${username}`);
        setAuthSource('login');
        publish({ isLoading: false });
        if (!isSignedIn()) throw new Error(TEXTS.sessionChanged);
      } catch (error) {
        publish({ isLoading: false, error: messageOf(error, '登录失败') });
        throw error;
      }
    },
    [publish],
  );

  const logout = useCallback(async () => {
    try {
      await signOut(null);
      publish({ error: null });
      return true;
    } catch (error) {
      publish({ error: messageOf(error, String(error)) });
      return false;
    }
  }, [publish]);

  const refresh = useCallback(
    async (organisationId?: string) => {
      try {
        return await refreshSession(organisationId);
      } finally {
        publish();
      }
    },
    [publish],
  );

  const sync = useCallback(() => publish(), [publish]);

  const value = useMemo<AuthContextValue>(
    () => ({ ...state, login, logout, refresh, sync }),
    [state, login, logout, refresh, sync],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth() must be called inside <AuthProvider>');
  return value;
}

/** For components that may render outside the provider (status screens, tests). */
export function useOptionalAuth(): AuthContextValue | null {
  return useContext(AuthContext);
}
