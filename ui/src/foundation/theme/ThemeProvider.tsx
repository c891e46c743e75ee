// The user's theme preference: light, dark or following the system, applied to the root element.
import { createContext, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { getItem, setItem } from '../../platform/storage';

export type ThemePreference = 'light' | 'dark' | 'auto';
export type ResolvedTheme = 'light' | 'dark';

export const THEME_KEY = 'talvex_theme_pref';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function readPreference(): ThemePreference {
  const value = getItem('local', THEME_KEY);
  return value === 'light' || value === 'dark' || value === 'auto' ? value : 'auto';
}

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia(DARK_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolveTheme(preference: ThemePreference, systemDark: boolean): ResolvedTheme {
  if (preference === 'auto') return systemDark ? 'dark' : 'light';
  return preference;
}

export function applyResolvedTheme(resolved: ResolvedTheme, root: HTMLElement = document.documentElement) {
  root.classList.remove('light', 'dark');
  root.classList.add(resolved);
  root.style.colorScheme = resolved;
}

export const NEXT_THEME: Record<ThemePreference, ThemePreference> = {
  light: 'dark',
  dark: 'auto',
  auto: 'light',
};

export interface ThemeContextValue {
  theme: ThemePreference;
  resolved: ResolvedTheme;
  setTheme(theme: ThemePreference): void;
  cycleTheme(): void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

export function ThemePreferenceProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<ThemePreference>(readPreference);
  const [systemDark, setSystemDark] = useState(systemPrefersDark);
  const resolved = resolveTheme(theme, systemDark);

  useEffect(() => {
    let media: MediaQueryList | null = null;
    try {
      media = window.matchMedia(DARK_QUERY);
    } catch {
      media = null;
    }
    const onSystem = (e: MediaQueryListEvent) => setSystemDark(e.matches);
    media?.addEventListener?.('change', onSystem);
    const onStorage = (e: StorageEvent) => {
      if (e.key === THEME_KEY || e.key === null) setThemeState(readPreference());
    };
    window.addEventListener('storage', onStorage);
    return () => {
      media?.removeEventListener?.('change', onSystem);
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  useEffect(() => applyResolvedTheme(resolved), [resolved]);

  const setTheme = useCallback((next: ThemePreference) => {
    setItem('local', THEME_KEY, next);
    setThemeState(next);
  }, []);
  const cycleTheme = useCallback(() => {
    setThemeState((current) => {
      const next = NEXT_THEME[current];
      setItem('local', THEME_KEY, next);
      return next;
    });
  }, []);

  const value = useMemo(
    () => ({ theme, resolved, setTheme, cycleTheme }),
    [theme, resolved, setTheme, cycleTheme],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme() must be called inside <ThemePreferenceProvider>');
  return value;
}

/** Shorthand: only the resolved theme. */
export const useResolvedTheme = (): ResolvedTheme => useTheme().resolved;
