// Closing the shell's window while a page holds unsaved work: with the guard on, the shell only
// tells the page, which asks the user and then closes the window itself. Outside the shell this
// does nothing (the browser's own `beforeunload` prompt covers a closing tab).
import { useEffect, useRef } from 'react';
import { callShell, listenShell, SHELL_COMMANDS, SHELL_EVENTS } from './shell';

const setGuard = (enabled: boolean) => callShell(SHELL_COMMANDS.setCloseGuard, { enabled }).catch(() => {});

/** While `enabled`, a request to close the window calls `onCloseRequested` instead of closing. */
export function useWindowCloseGuard(enabled: boolean, onCloseRequested: () => void): void {
  const handler = useRef(onCloseRequested);
  useEffect(() => {
    handler.current = onCloseRequested;
  });
  useEffect(() => {
    if (!enabled) return;
    const unlisten = listenShell(SHELL_EVENTS.windowCloseRequested, () => handler.current());
    void setGuard(true);
    return () => {
      unlisten();
      void setGuard(false);
    };
  }, [enabled]);
}

/** Closes the main window for real, past any guard (the program ends). */
export function closeMainWindow(): Promise<unknown> {
  return callShell(SHELL_COMMANDS.closeMainWindow);
}
