// The session client: the token record, its storage, its refresh and its two-way synchronisation
// with the shell's shared session file. Sign-in, refresh, restore, sign-out and shell events can
// overlap; each operation reads the session generation at its start and drops its result when the
// generation has moved on, so the newest operation wins.
import { API_BASE, MOCK_AUTH } from '../../foundation/api/config';
import { authEndpoints, type TokenAnswer } from '../../foundation/api/catalogue/auth';
import { call } from '../../foundation/api/endpoint';
import { isApiError, serverMessage } from '../../foundation/api/request';
import {
  callShell,
  errorText,
  inShell,
  listenShell,
  SHELL_COMMANDS,
  SHELL_EVENTS,
} from '../../platform/shell';
import { getItem, putItem, removeItem, setItem } from '../../platform/storage';
import { KEYS } from './storageKeys';
import {
  ALL_NULL_GUARD,
  asTokenRecord,
  isLoggedOutView,
  placeholderJwt,
  userKeyOf,
  type SessionView,
  type SessionWriteGuard,
  type TokenRecord,
} from './tokens';

export const TEXTS = {
  signInFailed: '登录失败，请检查公司名称、用户名和密码',
  productNotAuthorised: '当前账号未获授权使用此应用，请联系管理员单独授权。',
  sessionChanged: 'session changed',
  refreshRequestStale: '会话已变更，忽略旧续期请求',
  refreshResponseStale: '会话已变更，忽略旧续期响应',
  sessionExpired: '会话已过期，请重新登录',
  refreshFailedStatus: (status: number) => `会话续期暂时失败（HTTP ${status}），请稍后重试`,
  defaultDisplayName: '用户',
} as const;

/** A record stays usable for requests until it expired this long ago. */
export const EXPIRY_GRACE_MS = 30_000;
/** The freshness check refreshes when less than this remains. */
export const REFRESH_AHEAD_MS = 300_000;
export const FRESHNESS_INTERVAL_MS = 60_000;

const now = () => Date.now();
const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// ---- product id -------------------------------------------------------------------------------

let productId = 'ads';
export function setProductId(id: string): void {
  productId = id;
}
export const getProductId = (): string => productId;

/** The account must hold "platform:admin" or the launcher read scope of this product. */
export function hasProductScope(scopes: readonly string[] | undefined, product = productId): boolean {
  if (!product || product === 'launcher') return true;
  const list = scopes ?? [];
  return list.includes('platform:admin') || list.includes(`launcher:${product}:read`);
}

// ---- generation -------------------------------------------------------------------------------

let generation = 0;
export const getGeneration = (): number => generation;
/** Moves the generation on; operations started before see the session as changed. */
export const bumpGeneration = (): number => ++generation;

// ---- shell write chain ------------------------------------------------------------------------

let currentShellWrite: Promise<unknown> = Promise.resolve();
let chainTail: Promise<void> = Promise.resolve();

/** Runs a shell command after every earlier one of this client has settled. */
function chained<T>(command: string, args?: object): Promise<T | undefined> {
  if (!inShell()) return Promise.resolve(undefined);
  const run = chainTail.then(() => callShell<T>(command, args));
  chainTail = run.then(
    () => undefined,
    () => undefined,
  );
  return run;
}

/** Settles when every shell command started so far has settled. */
export const shellChainSettled = (): Promise<void> => chainTail;

/** The promise of the current shell write (resolved when none ran). */
export const pendingShellWrite = (): Promise<unknown> => currentShellWrite;

function updatedBy(): string {
  try {
    return window.location.hostname || 'desktop';
  } catch {
    return 'desktop';
  }
}

/** Writes the record to the shell's session file, guarded when a guard is given. */
export function shellWrite(
  record: TokenRecord,
  guard?: SessionWriteGuard | null,
): Promise<unknown> {
  return chained(SHELL_COMMANDS.writeSession, {
    accessToken: record.accessToken,
    refreshToken: record.refreshToken,
    idToken: record.idToken || null,
    // The shell takes whole milliseconds only.
    expiresAt: Math.floor(record.expiresAt),
    orgId: record.orgId || null,
    userKey: userKeyOf(record),
    scopes: record.scopes ?? [],
    updatedBy: updatedBy(),
    ...(guard ? { expectedSession: guard } : {}),
  });
}

/** Reads the shell's session: a view, null (none), or undefined (outside the shell / old shell). */
async function readShell(): Promise<SessionView | null | undefined> {
  const answer = await chained<SessionView | null>(SHELL_COMMANDS.readSession);
  return answer === undefined ? undefined : (answer ?? null);
}

// ---- stored record ----------------------------------------------------------------------------

export function storedRecord(): TokenRecord | null {
  const raw = getItem('session', KEYS.tokens);
  if (!raw) return null;
  try {
    return asTokenRecord(JSON.parse(raw));
  } catch {
    return null;
  }
}

/** The stored record unless it expired 30 seconds or more ago. */
export function currentRecord(): TokenRecord | null {
  const record = storedRecord();
  if (!record || !Number.isFinite(record.expiresAt)) return null;
  return now() - record.expiresAt < EXPIRY_GRACE_MS ? record : null;
}

export function isSignedIn(): boolean {
  const record = currentRecord();
  return !!record && record.expiresAt > now();
}

export function storedDisplayName(): string | null {
  return getItem('session', KEYS.displayName) || getItem('local', KEYS.displayName) || null;
}

export function displayName(): string {
  return storedDisplayName() ?? TEXTS.defaultDisplayName;
}

/** Key of the stored record, else the last key remembered in local storage. */
export function currentSessionUserKey(): string | null {
  return userKeyOf(storedRecord()) ?? getItem('local', KEYS.sessionUserKey);
}

// ---- subscribers ------------------------------------------------------------------------------

type TokenHandler = (record: TokenRecord | null) => void;
type UserHandler = (newKey: string | null, oldKey: string | null) => void;
const tokenHandlers = new Set<TokenHandler>();
const userHandlers = new Set<UserHandler>();
let lastNotifiedUserKey: string | null = userKeyOf(storedRecord());

export function onTokensChanged(handler: TokenHandler): () => void {
  tokenHandlers.add(handler);
  return () => tokenHandlers.delete(handler);
}

export function onUserChanged(handler: UserHandler): () => void {
  userHandlers.add(handler);
  return () => userHandlers.delete(handler);
}

export function notify(record: TokenRecord | null = storedRecord()): void {
  for (const handler of [...tokenHandlers]) {
    try {
      handler(record);
    } catch (error) {
      console.error('[auth] onTokensChanged handler error:', error);
    }
  }
  const key = userKeyOf(record);
  if (key === lastNotifiedUserKey) return;
  const old = lastNotifiedUserKey;
  lastNotifiedUserKey = key;
  for (const handler of [...userHandlers]) {
    try {
      handler(key, old);
    } catch (error) {
      console.error('[auth] onUserChanged handler error:', error);
    }
  }
}

// ---- store / clear / adopt --------------------------------------------------------------------

function storeInternal(
  record: TokenRecord,
  name: string | null | undefined,
  writeToShell: boolean,
): Promise<unknown> | null {
  generation++;
  setItem('session', KEYS.tokens, JSON.stringify(record));
  if (name) {
    setItem('session', KEYS.displayName, name);
    setItem('local', KEYS.displayName, name);
  }
  if (record.refreshToken) setItem('local', KEYS.refreshToken, record.refreshToken);
  const key = userKeyOf(record);
  if (key) setItem('local', KEYS.sessionUserKey, key);
  if (record.orgId) setItem('local', KEYS.selectedOrgId, record.orgId);
  let write: Promise<unknown> | null = null;
  if (
    writeToShell &&
    record.accessToken &&
    record.refreshToken &&
    Number.isFinite(record.expiresAt)
  ) {
    write = shellWrite(record, null);
    currentShellWrite = write;
    // Callers that care await it; keep an unobserved failure from being reported as unhandled.
    write.catch(() => {});
  }
  notify(record);
  return write;
}

export function storeRecord(
  record: TokenRecord,
  name?: string | null,
  writeToShell = true,
): void {
  storeInternal(record, name, writeToShell);
}

export function clearLocalSession(): void {
  generation++;
  removeItem('local', KEYS.refreshToken);
  removeItem('local', KEYS.selectedOrgId);
  removeItem('local', KEYS.sessionUserKey);
  removeItem('session', KEYS.tokens);
  removeItem('session', KEYS.displayName);
  removeItem('session', KEYS.authSource);
  for (const kind of ['session', 'local'] as const) {
    removeItem(kind, KEYS.displayName);
    removeItem(kind, KEYS.avatarUrl);
  }
  notify(null);
}

const REMEMBERED_KEYS = [KEYS.displayName, KEYS.avatarUrl, KEYS.authSource] as const;

/**
 * Stores a record obtained by sign-in or SSO and waits until the shell has it. When the shell
 * refuses, the previous state comes back and the error is raised.
 */
export async function adoptTokens(record: TokenRecord, name: string): Promise<void> {
  const previous = storedRecord();
  const remembered = (['session', 'local'] as const).flatMap((kind) =>
    REMEMBERED_KEYS.map((key) => ({ kind, key, value: getItem(kind, key) })),
  );
  const write = storeInternal(record, name, true);
  const generationAfterStore = generation;
  try {
    await (write ?? Promise.resolve());
  } catch (error) {
    if (generation === generationAfterStore) {
      if (previous) storeInternal(previous, null, false);
      else clearLocalSession();
      for (const { kind, key, value } of remembered) putItem(kind, key, value);
      notify(storedRecord());
    }
    throw error instanceof Error ? error : new Error(errorText(error));
  }
}

// ---- sign-in ----------------------------------------------------------------------------------

const MOCK_SCOPES = ['platform:admin', 'launcher:ads:read'];
function placeholderRecord(): TokenRecord {
  return {
    accessToken: placeholderJwt({ sub: 'mock-user', scopes: MOCK_SCOPES }),
    refreshToken: 'mock-refresh-token',
    idToken: '',
    expiresAt: now() + 24 * 3600 * 1000,
    orgId: 'mock-org',
    scopes: MOCK_SCOPES,
  };
}

export async function signIn(
  companyName: string,
  username: string,
  password: string,
): Promise<TokenRecord> {
  const started = ++generation;
  if (MOCK_AUTH) {
    await delay(800);
    return placeholderRecord();
  }
  let body: TokenAnswer | null = null;
  try {
    body = await call(authEndpoints.signIn, {
      body: { companyName, username, password, productId },
    });
  } catch (error) {
    if (isApiError(error)) throw new Error(serverMessage(error) ?? TEXTS.signInFailed);
    // An answer that is not JSON counts as no answer (checked below).
    if (!(error instanceof SyntaxError)) throw error;
  }
  if (generation !== started) throw new Error(TEXTS.sessionChanged);
  if (!body || typeof body.access_token !== 'string' || typeof body.expires_in !== 'number') {
    throw new Error(TEXTS.signInFailed);
  }
  const scopes = Array.isArray(body.scopes) ? body.scopes : [];
  if (!hasProductScope(scopes)) throw new Error(TEXTS.productNotAuthorised);
  return {
    accessToken: body.access_token,
    refreshToken: body.refresh_token ?? '',
    idToken: body.id_token ?? '',
    expiresAt: now() + body.expires_in * 1000,
    orgId: body.org_id ?? '',
    scopes,
  };
}

// ---- guard read and adoption from the shell ---------------------------------------------------

/**
 * The guard for a write: what the shell holds now. Strict mode only refuses the logged-out view;
 * otherwise a shell session of another user clears the local session too.
 */
export async function guardRead(strict: boolean): Promise<SessionWriteGuard | null> {
  if (!inShell()) return null;
  const view = await readShell();
  if (view === undefined) return null;
  const localKey = currentSessionUserKey();
  const otherUser =
    !strict && !!view?.accessToken && !!localKey && localKey !== userKeyOf(view);
  if (isLoggedOutView(view) || otherUser) {
    if (!strict) clearLocalSession();
    throw new Error(TEXTS.sessionChanged);
  }
  if (!view) return { ...ALL_NULL_GUARD };
  return {
    accessToken: view.accessToken ?? null,
    refreshToken: view.refreshToken ?? null,
    updatedAt: view.updatedAt ?? null,
    userKey: view.accessToken ? view.userKey || userKeyOf(view) : null,
  };
}

function recordFromView(view: SessionView, idTokenFallback = ''): TokenRecord {
  return {
    accessToken: view.accessToken,
    refreshToken: view.refreshToken,
    idToken: view.idToken || idTokenFallback || '',
    expiresAt: view.expiresAt,
    orgId: view.orgId ?? '',
    scopes: Array.isArray(view.scopes) ? view.scopes : [],
  };
}

/** Takes newer tokens a sibling stored for the same user and organisation; null otherwise. */
export async function adoptFromShell(orgId: string): Promise<TokenRecord | null> {
  try {
    const key = currentSessionUserKey();
    if (!inShell() || !key || !orgId) return null;
    const started = generation;
    const view = await readShell();
    if (generation !== started) return null;
    if (!view || isLoggedOutView(view) || !view.accessToken || !view.refreshToken) return null;
    if (userKeyOf(view) !== key || view.orgId !== orgId) return null;
    const stored = storedRecord();
    if ((view.expiresAt ?? 0) < (stored?.expiresAt ?? 0)) return null;
    if (view.refreshToken === stored?.refreshToken) return null;
    const record = recordFromView(view, stored?.idToken);
    storeInternal(record, storedDisplayName(), false);
    return record;
  } catch {
    return null;
  }
}

// ---- refresh ----------------------------------------------------------------------------------

const runningRefreshes = new Map<string, Promise<TokenRecord>>();

const validForMoreThan30s = (record: TokenRecord) => record.expiresAt - now() > EXPIRY_GRACE_MS;

export function refresh(organisationId?: string): Promise<TokenRecord> {
  const stored = storedRecord();
  const org = organisationId || stored?.orgId || getItem('local', KEYS.selectedOrgId) || '';
  const refreshToken = stored?.refreshToken || getItem('local', KEYS.refreshToken) || '';
  const key = JSON.stringify([API_BASE, org, refreshToken, generation]);
  const running = runningRefreshes.get(key);
  if (running) return running;
  const started = runRefresh(org, refreshToken).finally(() => {
    if (runningRefreshes.get(key) === started) runningRefreshes.delete(key);
  });
  runningRefreshes.set(key, started);
  return started;
}

async function runRefresh(org: string, initialRefreshToken: string): Promise<TokenRecord> {
  if (MOCK_AUTH) return currentRecord() ?? placeholderRecord();
  let refreshToken = initialRefreshToken;
  if (inShell()) {
    const before = generation;
    const adopted = await adoptFromShell(org);
    if (adopted) {
      if (validForMoreThan30s(adopted)) return adopted;
      refreshToken = adopted.refreshToken;
    } else if (generation !== before) {
      throw new Error(TEXTS.refreshRequestStale);
    }
  }
  const started = generation;
  const guard = inShell() ? await guardRead(false) : null;
  if (generation !== started) throw new Error(TEXTS.refreshRequestStale);

  let body: TokenAnswer;
  try {
    body = await call(authEndpoints.refresh, {
      body: { organizationId: org, ...(refreshToken ? { refreshToken } : {}) },
    });
  } catch (error) {
    if (!isApiError(error)) throw error;
    if (error.status === 401 && generation === started) {
      const adopted = await adoptFromShell(org);
      if (adopted) return validForMoreThan30s(adopted) ? adopted : refresh(org);
      if (generation !== started) throw new Error(TEXTS.refreshResponseStale);
      clearLocalSession();
      removeItem('local', KEYS.refreshToken);
      throw new Error(TEXTS.sessionExpired);
    }
    throw new Error(TEXTS.refreshFailedStatus(error.status));
  }
  if (generation !== started) throw new Error(TEXTS.refreshResponseStale);
  if (typeof body?.access_token !== 'string' || typeof body.expires_in !== 'number') {
    throw new Error(TEXTS.refreshFailedStatus(200));
  }

  const stored = storedRecord();
  const record: TokenRecord = {
    accessToken: body.access_token,
    refreshToken: body.refresh_token || refreshToken || '',
    idToken: body.id_token || stored?.idToken || '',
    expiresAt: now() + body.expires_in * 1000,
    orgId: body.org_id || org || '',
    scopes: Array.isArray(body.scopes) ? body.scopes : (stored?.scopes ?? []),
  };
  try {
    await shellWrite(record, guard);
  } catch (error) {
    if (errorText(error).includes(TEXTS.sessionChanged) && generation === started) {
      await restore().catch(() => false);
    }
    throw error;
  }
  if (generation !== started) throw new Error(TEXTS.refreshResponseStale);
  storeInternal(record, null, false);
  return record;
}

// ---- restore ----------------------------------------------------------------------------------

function differsFromStored(view: SessionView, stored: TokenRecord | null): boolean {
  if (!stored) return true;
  return (
    view.accessToken !== stored.accessToken ||
    view.refreshToken !== stored.refreshToken ||
    (view.orgId ?? '') !== stored.orgId ||
    view.expiresAt !== stored.expiresAt ||
    (view.idToken ?? '') !== (stored.idToken ?? '') ||
    JSON.stringify(view.scopes ?? null) !== JSON.stringify(stored.scopes ?? null)
  );
}

/** Brings the local session in line with the shell (or refreshes); true when signed in after. */
export async function restore(): Promise<boolean> {
  const started = generation;
  if (inShell()) {
    try {
      await chainTail;
      const view = await readShell();
      if (generation !== started) return isSignedIn();
      if (view !== undefined) {
        if (isLoggedOutView(view)) {
          clearLocalSession();
          return false;
        }
        if (view === null && isSignedIn()) {
          const record = currentRecord();
          if (record) await shellWrite(record, ALL_NULL_GUARD);
          return true;
        }
        if (
          view &&
          view.accessToken &&
          view.refreshToken &&
          view.orgId &&
          Number.isFinite(view.expiresAt)
        ) {
          if (differsFromStored(view, storedRecord())) {
            if (currentSessionUserKey() !== userKeyOf(view)) clearLocalSession();
            storeInternal(recordFromView(view), null, false);
          }
          if (isSignedIn()) return true;
        }
      }
    } catch {
      /* fall through to the local session */
    }
  }
  if (generation !== started && !storedRecord()) return false;
  if (isSignedIn()) return true;
  if (!getItem('local', KEYS.refreshToken)) return false;
  try {
    await refresh();
    return true;
  } catch {
    return false;
  }
}

// ---- sign-out ---------------------------------------------------------------------------------

/**
 * Signs out everywhere: the shell's session file (all siblings), then the local session, then the
 * server. With a redirect the window loads that address afresh.
 *
 * The server is told by the refresh token in the body as well as by the session cookie: a web view
 * that keeps the page and the server on different sites does not send the cookie with the request.
 */
export async function signOut(
  redirect: string | null = '/login',
  afterClear?: () => void | Promise<void>,
): Promise<void> {
  // Taken before anything is cleared; the local session is gone by the time the server is told.
  const refreshToken = storedRecord()?.refreshToken || getItem('local', KEYS.refreshToken) || '';
  const started = ++generation;
  await chained(SHELL_COMMANDS.clearSession);
  if (generation !== started) return;
  clearLocalSession();
  const cleared = generation;
  removeItem('local', KEYS.selectedOrgId);
  removeItem('local', KEYS.refreshToken);
  await afterClear?.();
  if (generation !== cleared) return;
  if (!MOCK_AUTH) {
    try {
      await call(authEndpoints.signOut, { body: refreshToken ? { refreshToken } : {} });
    } catch {
      /* the local session is gone either way */
    }
  }
  if (redirect !== null && generation === cleared) window.location.assign(redirect);
}

// ---- freshness and shell events ---------------------------------------------------------------

/** Restores without a record; refreshes when the record expires within 300 seconds. */
export async function keepFresh(): Promise<void> {
  const record = currentRecord();
  if (!record) {
    await restore().catch(() => false);
    return;
  }
  if (record.expiresAt - now() < REFRESH_AHEAD_MS) {
    await refresh(record.orgId).catch(() => undefined);
  }
}

/** Restores on every session or identity change the shell announces. */
export function subscribeToShellEvents(): () => void {
  const handler = () => {
    restore().catch(() => false);
  };
  const offs = [
    listenShell(SHELL_EVENTS.identityChanged, handler),
    listenShell(SHELL_EVENTS.sessionChanged, handler),
  ];
  return () => offs.forEach((off) => off());
}

export function setAuthSource(source: string): void {
  setItem('session', KEYS.authSource, source);
}
