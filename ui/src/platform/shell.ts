// The one way to the desktop shell. The shell injects `window.talvexShell` before any page script;
// in an ordinary browser it is absent and every shell operation is skipped.

export interface TalvexShell {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    talvexShell?: TalvexShell;
  }
}

export function getShell(): TalvexShell | null {
  if (typeof window === 'undefined') return null;
  const shell = window.talvexShell;
  return shell && typeof shell.invoke === 'function' ? shell : null;
}

export const inShell = (): boolean => getShell() !== null;

/** Rejections arrive as plain strings; anything else is reduced to its message. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** An older shell without the command: treated as success. */
const UNKNOWN_COMMAND = /unknown command|command .*not found|not found.*command/i;
export const isUnknownCommand = (error: unknown): boolean => UNKNOWN_COMMAND.test(errorText(error));

export const isLockBusy = (error: unknown): boolean => errorText(error).includes('session lock busy');

/** Waits before the 2nd and 3rd attempt when another process holds the session lock. */
export const LOCK_BUSY_RETRY_DELAYS_MS = [100, 200] as const;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Error of a shell command, carrying the shell's own text as message. */
export class ShellError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ShellError';
  }
}

export interface CallOptions {
  /** Reject on an unknown command instead of resolving (callers that must tell). */
  rejectUnknown?: boolean;
}

/**
 * Invokes a shell command. Outside the shell resolves with undefined at once. An unknown-command
 * error counts as success (undefined); "session lock busy" is retried after 100 and 200 ms; any
 * other error rejects with a ShellError carrying the shell's text.
 */
export async function callShell<T = unknown>(
  command: string,
  args?: object,
  options: CallOptions = {},
): Promise<T | undefined> {
  const shell = getShell();
  if (!shell) return undefined;
  for (let attempt = 0; ; attempt++) {
    try {
      return (await shell.invoke(command, args ?? {})) as T;
    } catch (error) {
      if (isUnknownCommand(error)) {
        if (options.rejectUnknown) throw new ShellError(errorText(error));
        return undefined;
      }
      if (isLockBusy(error) && attempt < LOCK_BUSY_RETRY_DELAYS_MS.length) {
        await delay(LOCK_BUSY_RETRY_DELAYS_MS[attempt]);
        continue;
      }
      throw new ShellError(errorText(error));
    }
  }
}

/** Listens to a shell event; outside the shell (or when listening fails) does nothing. */
export function listenShell(event: string, handler: (payload: unknown) => void): () => void {
  const shell = getShell();
  if (!shell || typeof shell.listen !== 'function') return () => {};
  try {
    const unlisten = shell.listen(event, handler);
    return () => {
      try {
        unlisten();
      } catch {
        /* the shell may already be gone */
      }
    };
  } catch {
    return () => {};
  }
}

// Commands and events of the shell.
export const SHELL_COMMANDS = {
  readSession: 'read_session_credential',
  writeSession: 'write_session_credential',
  clearSession: 'clear_session_credential',
  takeSsoResults: 'take_pending_sso_results',
  takeHandoffs: 'take_pending_launcher_handoffs',
  // Facilities of our own (shell/README.md).
  currentDeepLinks: 'get_current_deep_links',
  showMainWindow: 'show_main_window',
  openExternalUrl: 'open_external_url',
  setCloseGuard: 'set_close_guard',
  closeMainWindow: 'close_main_window',
} as const;

export const SHELL_EVENTS = {
  sessionChanged: 'talvex-session-changed',
  identityChanged: 'talvex-identity-changed',
  ssoResult: 'sso-result',
  launcherHandoff: 'launcher-handoff',
  deepLinkOpened: 'deep-link-opened',
  windowCloseRequested: 'window-close-requested',
} as const;

/** Links of the program's scheme the program was started with (empty outside the shell). */
export async function currentDeepLinks(): Promise<string[]> {
  try {
    const links = await callShell<unknown>(SHELL_COMMANDS.currentDeepLinks);
    return Array.isArray(links) ? links.filter((l): l is string => typeof l === 'string') : [];
  } catch {
    return [];
  }
}

/** Every new link delivered by the deep-link facility (payload: an array of URL strings). */
export function onDeepLinks(handler: (links: string[]) => void): () => void {
  return listenShell(SHELL_EVENTS.deepLinkOpened, (payload) => {
    const list = Array.isArray(payload) ? payload : typeof payload === 'string' ? [payload] : [];
    const links = list.filter((l): l is string => typeof l === 'string');
    if (links.length > 0) handler(links);
  });
}

/** Shows, un-minimises and focuses the main window; failures are ignored, nobody waits. */
export function bringMainWindowToFront(): void {
  callShell(SHELL_COMMANDS.showMainWindow).catch(() => {});
}

/** Opens an address outside the program through the shell's allow-list. */
export async function openExternalUrl(url: string): Promise<void> {
  if (!inShell()) {
    window.open(url, '_blank', 'noopener');
    return;
  }
  await callShell(SHELL_COMMANDS.openExternalUrl, { url });
}
