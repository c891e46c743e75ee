// A stand-in for the shell's bridge with the session file's rules (identity key, expiry and guard
// checks, logout marker), so session-client tests can play sibling programs against it.
import type { SessionView, SessionWriteGuard } from '../tokens';
import { placeholderJwt } from '../tokens';

export interface StoredSession {
  accessToken: string;
  refreshToken: string;
  idToken?: string | null;
  expiresAt: number;
  orgId?: string | null;
  userKey?: string | null;
  scopes: string[];
  updatedAt: number;
  updatedBy: string;
}

type Handler = (payload: unknown) => void;

export const jwt = (sub: string) => placeholderJwt({ sub });

export class FakeShell {
  session: StoredSession | null = null;
  loggedOut = false;
  calls: { command: string; args: Record<string, unknown> }[] = [];
  /** Errors to throw for the next calls of a command, in order. */
  failures = new Map<string, string[]>();
  /** Commands this shell does not know. */
  unknown = new Set<string>();
  queues = { sso: [] as string[], handoff: [] as string[] };
  private listeners = new Map<string, Set<Handler>>();
  private clock = 1;

  identityKey(s: StoredSession): string {
    if (s.userKey) return s.userKey;
    if (s.orgId) return `:${s.orgId}`;
    return '__legacy__';
  }

  view(): SessionView | null {
    if (this.session) {
      const s = this.session;
      return {
        loggedOut: false,
        accessToken: s.accessToken,
        refreshToken: s.refreshToken,
        idToken: s.idToken ?? null,
        expiresAt: s.expiresAt,
        orgId: s.orgId ?? null,
        userKey: this.identityKey(s),
        scopes: s.scopes,
        updatedBy: s.updatedBy,
        updatedAt: s.updatedAt,
      };
    }
    if (this.loggedOut) {
      return {
        loggedOut: true,
        accessToken: '',
        refreshToken: '',
        idToken: null,
        expiresAt: 0,
        orgId: null,
        userKey: '',
        scopes: [],
        updatedBy: 'logout',
        updatedAt: 0,
      };
    }
    return null;
  }

  /** A sibling program writes the file directly. */
  siblingWrite(s: Omit<StoredSession, 'updatedAt' | 'updatedBy'>): void {
    this.session = { ...s, updatedAt: this.clock++, updatedBy: 'sibling' };
    this.loggedOut = false;
  }

  siblingClear(): void {
    this.session = null;
    this.loggedOut = true;
  }

  emit(event: string, payload: unknown = null): void {
    for (const h of this.listeners.get(event) ?? []) h(payload);
  }

  private guardOk(guard: SessionWriteGuard): boolean {
    const g = {
      accessToken: guard.accessToken ?? null,
      refreshToken: guard.refreshToken ?? null,
      userKey: guard.userKey ?? null,
      updatedAt: guard.updatedAt ?? null,
    };
    if (!this.session) {
      return !this.loggedOut && !g.accessToken && !g.refreshToken && !g.userKey && g.updatedAt === null;
    }
    return (
      g.accessToken === this.session.accessToken &&
      g.refreshToken === this.session.refreshToken &&
      g.userKey === this.identityKey(this.session) &&
      g.updatedAt === this.session.updatedAt
    );
  }

  private write(args: Record<string, unknown>): null {
    const guard = args.expectedSession as SessionWriteGuard | undefined;
    if (guard && !this.guardOk(guard)) throw 'session changed';
    const next: StoredSession = {
      accessToken: args.accessToken as string,
      refreshToken: args.refreshToken as string,
      idToken: (args.idToken as string | null) ?? null,
      expiresAt: args.expiresAt as number,
      orgId: (args.orgId as string | null) ?? null,
      userKey: (args.userKey as string | null) ?? null,
      scopes: args.scopes as string[],
      updatedAt: this.clock++,
      updatedBy: args.updatedBy as string,
    };
    const cur = this.session;
    if (cur && this.identityKey(cur) === this.identityKey(next)) {
      const same = cur.accessToken === next.accessToken && cur.refreshToken === next.refreshToken;
      if (same ? next.expiresAt < cur.expiresAt : next.expiresAt <= cur.expiresAt) return null;
    }
    this.session = next;
    this.loggedOut = false;
    return null;
  }

  readonly bridge = {
    invoke: async (command: string, args: object = {}): Promise<unknown> => {
      const a = args as Record<string, unknown>;
      this.calls.push({ command, args: a });
      await Promise.resolve();
      const queued = this.failures.get(command);
      if (queued && queued.length > 0) throw queued.shift();
      if (this.unknown.has(command)) throw `command ${command} not found`;
      switch (command) {
        case 'read_session_credential':
          return this.view();
        case 'write_session_credential':
          return this.write(a);
        case 'clear_session_credential':
          this.siblingClear();
          return null;
        case 'take_pending_sso_results':
          return this.queues.sso.splice(0);
        case 'take_pending_launcher_handoffs':
          return this.queues.handoff.splice(0);
        default:
          throw `command ${command} not found`;
      }
    },
    listen: (event: string, handler: Handler) => {
      const set = this.listeners.get(event) ?? new Set<Handler>();
      set.add(handler);
      this.listeners.set(event, set);
      return () => set.delete(handler);
    },
  };

  install(): void {
    window.talvexShell = this.bridge;
  }

  commands(name: string) {
    return this.calls.filter((c) => c.command === name);
  }
}

export function uninstallShell(): void {
  delete window.talvexShell;
}

/** A fetch stub answering by method and path (relative to the origin). */
export type Route = (init: RequestInit & { url: string }) => Response | Promise<Response>;

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

export function tokenAnswer(sub: string, org: string, extra: Record<string, unknown> = {}) {
  return {
    access_token: jwt(sub),
    refresh_token: `rt-${sub}-${Math.random().toString(36).slice(2)}`,
    expires_in: 3600,
    org_id: org,
    scopes: ['launcher:ads:read', 'ads:campaign:read'],
    ...extra,
  };
}

export function stubFetch(routes: Record<string, Route>) {
  const calls: { url: string; init: RequestInit }[] = [];
  const fetchMock = async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    calls.push({ url, init });
    const method = (init.method ?? 'GET').toUpperCase();
    const path = new URL(url).pathname.replace(/^\/api\/v1/, '');
    const route = routes[`${method} ${path}`];
    if (!route) return json({ message: `no route ${method} ${path}` }, 404);
    return route({ ...init, url });
  };
  globalThis.fetch = fetchMock as typeof fetch;
  return calls;
}

/** A promise with its resolver exposed. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
