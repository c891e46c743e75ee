import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  deferred,
  FakeShell,
  json,
  jwt,
  stubFetch,
  tokenAnswer,
  uninstallShell,
} from './testing/fakeShell';

type Client = typeof import('./sessionClient');

const realFetch = globalThis.fetch;
let client: Client;

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  sessionStorage.clear();
  client = await import('./sessionClient');
});

afterEach(() => {
  vi.useRealTimers();
  uninstallShell();
  globalThis.fetch = realFetch;
});

const record = (sub: string, org: string, over: Partial<import('./tokens').TokenRecord> = {}) => ({
  accessToken: jwt(sub),
  refreshToken: `rt-${sub}-1`,
  idToken: '',
  expiresAt: Date.now() + 100_000,
  orgId: org,
  scopes: ['launcher:ads:read'],
  ...over,
});

describe('session client against the shell', () => {
  it('drops a refresh answer that arrives after a newer sign-in', async () => {
    const shell = new FakeShell();
    shell.install();
    const old = record('alice', 'o1');
    client.storeRecord(old, 'acme · alice');
    await client.pendingShellWrite();

    const refreshAnswer = deferred<Response>();
    stubFetch({
      'POST /auth/refresh': () => refreshAnswer.promise,
      'POST /auth/headless-login': () => json(tokenAnswer('bob', 'o2')),
    });
    const refreshing = client.refresh();
    await vi.waitFor(() => expect(shell.commands('read_session_credential').length).toBe(2));

    const fresh = await client.signIn('acme', 'bob', 'pw');
    await client.adoptTokens(fresh, 'acme · bob');
    refreshAnswer.resolve(json(tokenAnswer('alice', 'o1')));

    await expect(refreshing).rejects.toThrow('会话已变更，忽略旧续期响应');
    expect(client.storedRecord()?.accessToken).toBe(fresh.accessToken);
    expect(shell.session?.accessToken).toBe(fresh.accessToken);
  });

  it('adopts newer tokens a sibling stored when the refresh is refused with 401', async () => {
    const shell = new FakeShell();
    shell.install();
    const mine = record('alice', 'o1', { expiresAt: Date.now() + 60_000 });
    client.storeRecord(mine, 'acme · alice');
    await client.pendingShellWrite();

    const sibling = record('alice', 'o1', {
      accessToken: jwt('alice') + 'x',
      refreshToken: 'rt-sibling',
      expiresAt: Date.now() + 3_600_000,
    });
    stubFetch({
      // The sibling rotated the refresh token first, so ours is refused.
      'POST /auth/refresh': () => {
        shell.siblingWrite({ ...sibling, userKey: `alice:o1` });
        return json({ message: 'refresh token reused' }, 401);
      },
    });

    const result = await client.refresh();
    expect(result.refreshToken).toBe('rt-sibling');
    expect(client.storedRecord()?.refreshToken).toBe('rt-sibling');
    expect(client.isSignedIn()).toBe(true);
    expect(localStorage.getItem('refresh_token')).toBe('rt-sibling');
  });

  it('signs out with the session expired text when nobody has newer tokens', async () => {
    const shell = new FakeShell();
    shell.install();
    client.storeRecord(record('alice', 'o1'), 'acme · alice');
    await client.pendingShellWrite();
    stubFetch({ 'POST /auth/refresh': () => json({ message: 'nope' }, 401) });
    await expect(client.refresh()).rejects.toThrow('会话已过期，请重新登录');
    expect(client.storedRecord()).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
  });

  it('clears the local session when the shell shows the logged-out view', async () => {
    const shell = new FakeShell();
    shell.install();
    client.storeRecord(record('alice', 'o1'), 'acme · alice');
    await client.pendingShellWrite();
    const users: (string | null)[] = [];
    client.onUserChanged((key) => users.push(key));
    const off = client.subscribeToShellEvents();

    shell.siblingClear();
    shell.emit('talvex-identity-changed', null);
    await vi.waitFor(() => expect(client.storedRecord()).toBeNull());
    expect(client.isSignedIn()).toBe(false);
    expect(sessionStorage.getItem('talvex_display_name')).toBeNull();
    expect(users).toEqual([null]);
    off();
  });

  it('retries a busy session lock after 100 and 200 ms', async () => {
    vi.useFakeTimers();
    const shell = new FakeShell();
    shell.install();
    shell.failures.set('write_session_credential', ['session lock busy', 'session lock busy']);
    client.storeRecord(record('alice', 'o1'), 'acme · alice');
    let done = false;
    void client.pendingShellWrite().then(() => (done = true));

    await vi.advanceTimersByTimeAsync(299);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(shell.commands('write_session_credential')).toHaveLength(3);
    expect(shell.session?.userKey).toBe('alice:o1');
  });

  it('gives up after the third busy answer', async () => {
    vi.useFakeTimers();
    const shell = new FakeShell();
    shell.install();
    shell.failures.set('write_session_credential', Array(3).fill('session lock busy'));
    client.storeRecord(record('alice', 'o1'), 'n');
    const write = client.pendingShellWrite();
    const outcome = expect(write).rejects.toThrow('session lock busy');
    await vi.advanceTimersByTimeAsync(300);
    await outcome;
  });

  it('treats an unknown command as success', async () => {
    const shell = new FakeShell();
    shell.unknown.add('write_session_credential');
    shell.install();
    client.storeRecord(record('alice', 'o1'), 'n');
    await expect(client.pendingShellWrite()).resolves.toBeUndefined();
  });

  it('puts the previous state back when the shell refuses adopted tokens', async () => {
    const shell = new FakeShell();
    shell.install();
    shell.failures.set('write_session_credential', ['session io: disk full']);
    localStorage.setItem('talvex_avatar_url', 'http://a/x.png');
    await expect(client.adoptTokens(record('bob', 'o2'), 'bob@acme')).rejects.toThrow(
      'session io: disk full',
    );
    expect(client.storedRecord()).toBeNull();
    expect(localStorage.getItem('talvex_avatar_url')).toBe('http://a/x.png');
    expect(localStorage.getItem('talvex_display_name')).toBeNull();
  });
});

describe('session client in an ordinary browser', () => {
  it('signs in, refreshes and signs out on web storage alone', async () => {
    const login = tokenAnswer('alice', 'o1');
    const refreshed = tokenAnswer('alice', 'o1', { refresh_token: undefined });
    const calls = stubFetch({
      'POST /auth/headless-login': () => json(login),
      'POST /auth/refresh': () => json(refreshed),
      'POST /auth/logout': () => new Response(null, { status: 204 }),
    });
    const signedIn = await client.signIn('acme', 'alice', ' pw ');
    expect(JSON.parse(calls[0].init.body as string)).toEqual({
      companyName: 'acme',
      username: 'alice',
      password: ' pw ',
      productId: 'ads',
    });
    await client.adoptTokens(signedIn, 'acme · alice');
    expect(client.isSignedIn()).toBe(true);
    expect(localStorage.getItem('session_user_key')).toBe('alice:o1');

    const next = await client.refresh();
    expect(JSON.parse(calls[1].init.body as string)).toEqual({
      organizationId: 'o1',
      refreshToken: login.refresh_token,
    });
    // No new refresh token: the one sent is kept.
    expect(next.refreshToken).toBe(login.refresh_token);
    expect(client.displayName()).toBe('acme · alice');

    await client.signOut(null);
    expect(client.storedRecord()).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
    // The server learns which session ends from the body too: a cross-site page sends no cookie.
    const logout = calls.find((c) => new URL(c.url).pathname === '/api/v1/auth/logout')!;
    expect(JSON.parse(logout.init.body as string)).toEqual({ refreshToken: login.refresh_token });
    expect(logout.init.credentials).toBe('include');
    expect(new Headers(logout.init.headers).get('Authorization')).toBeNull();
  });

  it('shares one running refresh between concurrent callers', async () => {
    client.storeRecord(record('alice', 'o1'), 'n');
    let hits = 0;
    stubFetch({
      'POST /auth/refresh': () => {
        hits++;
        return json(tokenAnswer('alice', 'o1'));
      },
    });
    const [a, b] = await Promise.all([client.refresh(), client.refresh()]);
    expect(hits).toBe(1);
    expect(a).toBe(b);
  });

  it.each([
    ['no scopes', [], false],
    ['another product only', ['launcher:seller:read', 'ads:campaign:read'], false],
    ['the launcher read scope', ['launcher:ads:read'], true],
    ['platform admin', ['platform:admin'], true],
  ])('product scope check with %s', async (_name, scopes, ok) => {
    const shell = new FakeShell();
    shell.install();
    stubFetch({ 'POST /auth/headless-login': () => json(tokenAnswer('alice', 'o1', { scopes })) });
    const attempt = client.signIn('acme', 'alice', 'pw');
    if (ok) await expect(attempt).resolves.toMatchObject({ orgId: 'o1', scopes });
    else await expect(attempt).rejects.toThrow('当前账号未获授权使用此应用，请联系管理员单独授权。');
    expect(client.storedRecord()).toBeNull();
    expect(shell.commands('write_session_credential')).toHaveLength(0);
  });

  it.each([
    [{ message: '密码错误' }, 401, '密码错误'],
    [{}, 500, '登录失败，请检查公司名称、用户名和密码'],
  ])('a refused sign-in shows the server message or the fixed text', async (body, status, text) => {
    stubFetch({ 'POST /auth/headless-login': () => json(body, status) });
    await expect(client.signIn('acme', 'alice', 'pw')).rejects.toThrow(text);
  });

  it('keeps the session after a refresh failure other than 401', async () => {
    client.storeRecord(record('alice', 'o1'), 'n');
    stubFetch({ 'POST /auth/refresh': () => json({}, 503) });
    await expect(client.refresh()).rejects.toThrow('会话续期暂时失败（HTTP 503），请稍后重试');
    expect(client.isSignedIn()).toBe(true);
  });

  it.each([
    [20_000, true, false],
    [40_000, false, false],
    [-1_000, true, true],
  ])('a record that expired %i ms ago: current %s, signed in %s', (ago, current, signedIn) => {
    client.storeRecord(record('alice', 'o1', { expiresAt: Date.now() - ago }), 'n');
    expect(client.currentRecord() !== null).toBe(current);
    expect(client.isSignedIn()).toBe(signedIn);
  });
});
