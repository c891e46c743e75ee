import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ThemePreferenceProvider, useTheme } from './ThemeProvider';

type Listener = (e: MediaQueryListEvent) => void;

/** A system colour-scheme setting the test can switch. */
function fakeSystem(dark: boolean) {
  const listeners = new Set<Listener>();
  const media = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: Listener) => listeners.add(l),
    removeEventListener: (_: string, l: Listener) => listeners.delete(l),
  };
  window.matchMedia = (() => media) as unknown as typeof window.matchMedia;
  return (next: boolean) => {
    dark = next;
    listeners.forEach((l) => l({ matches: next } as MediaQueryListEvent));
  };
}

function Probe() {
  const { theme, resolved, cycleTheme } = useTheme();
  return (
    <button type="button" onClick={cycleTheme}>
      {theme}/{resolved}
    </button>
  );
}

afterEach(() => {
  localStorage.clear();
  document.documentElement.className = '';
});

describe('theme preference', () => {
  it('follows the system at once in auto and cycles light → dark → auto', async () => {
    localStorage.setItem('talvex_theme_pref', 'bogus');
    const switchSystem = fakeSystem(true);
    render(
      <ThemePreferenceProvider>
        <Probe />
      </ThemePreferenceProvider>,
    );
    const root = document.documentElement;
    expect(screen.getByRole('button').textContent).toBe('auto/dark');
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.style.colorScheme).toBe('dark');

    act(() => switchSystem(false));
    expect(root.classList.contains('light')).toBe(true);
    expect(root.classList.contains('dark')).toBe(false);

    const order: string[] = [];
    for (let i = 0; i < 3; i++) {
      await act(async () => screen.getByRole('button').click());
      order.push(localStorage.getItem('talvex_theme_pref')!);
    }
    expect(order).toEqual(['light', 'dark', 'auto']);
  });

  it('reads the preference again when another window changes it', () => {
    fakeSystem(false);
    render(
      <ThemePreferenceProvider>
        <Probe />
      </ThemePreferenceProvider>,
    );
    localStorage.setItem('talvex_theme_pref', 'dark');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'talvex_theme_pref', newValue: 'dark' }));
    });
    expect(screen.getByRole('button').textContent).toBe('dark/dark');
  });
});
