import { act, renderHook } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { closeMainWindow, useWindowCloseGuard } from './closeGuard';

// A bridge that records commands and can raise its events, as the shell's does.
function fakeBridge() {
  const calls: [string, unknown][] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  window.talvexShell = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return Promise.resolve(null);
    },
    listen: (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  const emit = (event: string) => listeners.get(event)?.forEach((h) => h(null));
  return { calls, emit };
}

afterEach(() => {
  delete window.talvexShell;
});

it('guards the window only while enabled and hands close requests to the latest handler', () => {
  const bridge = fakeBridge();
  const first = vi.fn();
  const latest = vi.fn();
  const { rerender, unmount } = renderHook(({ on, handler }) => useWindowCloseGuard(on, handler), {
    initialProps: { on: false, handler: first },
  });
  bridge.emit('window-close-requested');
  expect(bridge.calls).toEqual([]);

  rerender({ on: true, handler: first });
  rerender({ on: true, handler: latest });
  expect(bridge.calls).toEqual([['set_close_guard', { enabled: true }]]);
  act(() => bridge.emit('window-close-requested'));
  expect(first).not.toHaveBeenCalled();
  expect(latest).toHaveBeenCalledTimes(1);

  // Turned off (work saved) and on leaving the page: the window closes freely again.
  rerender({ on: false, handler: latest });
  bridge.emit('window-close-requested');
  expect(latest).toHaveBeenCalledTimes(1);
  rerender({ on: true, handler: latest });
  unmount();
  expect(bridge.calls.map(([, args]) => args)).toEqual([
    { enabled: true },
    { enabled: false },
    { enabled: true },
    { enabled: false },
  ]);
});

it('closes the window for real on request and does nothing outside the shell', async () => {
  renderHook(() => useWindowCloseGuard(true, () => {}));
  await expect(closeMainWindow()).resolves.toBeUndefined();

  const bridge = fakeBridge();
  await closeMainWindow();
  expect(bridge.calls).toEqual([['close_main_window', {}]]);
});
