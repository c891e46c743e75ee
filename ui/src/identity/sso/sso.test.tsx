import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryRouter, RouterProvider } from 'react-router';
import {
  FakeShell,
  json,
  jwt,
  stubFetch,
  tokenAnswer,
  uninstallShell,
} from '../session/testing/fakeShell';

const realFetch = globalThis.fetch;

beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  uninstallShell();
  globalThis.fetch = realFetch;
});

async function renderAt(search: string) {
  const { SsoResultPage } = await import('./SsoResultPage');
  const router = createMemoryRouter(
    [
      { path: '/sso/result', element: <SsoResultPage /> },
      { path: '*', element: <div data-testid="left" /> },
    ],
    { initialEntries: [`/sso/result${search}`] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

describe('SSO result page', () => {
  it.each([
    ['?ok=0&reason=left&email=a%40b.c', '员工已离职,无权登录', 'a@b.c', '返回登录'],
    ['?ok=1&reason=linked', '飞书绑定成功', null, '返回'],
    ['?ok=1', 'SSO 登录失败', null, '返回登录'],
    ['?ok=0&reason=made_up', 'SSO 登录失败', null, '返回登录'],
    ['?ok=0&reason=toString', 'SSO 登录失败', null, '返回登录'],
    ['?reason=no_company&ticket=t1', '未找到该公司或企业未启用 SSO,请在登录页核对公司名称后重试', null, '返回登录'],
  ])('%s shows its text and way back', async (search, text, email, button) => {
    await renderAt(search);
    expect(screen.getByText(text)).toBeInTheDocument();
    if (email) expect(screen.getByText(email)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: button })).toBeInTheDocument();
  });

  it('goes back to the sign-in page replacing the entry', async () => {
    const router = await renderAt('?ok=0&reason=left');
    await userEvent.click(screen.getByRole('button', { name: '返回登录' }));
    expect(router.state.location.pathname).toBe('/login');
    expect(router.state.historyAction).toBe('REPLACE');
  });

  it('exchanges the ticket once and ends on "/" when the answer names an enterprise', async () => {
    let exchanges = 0;
    stubFetch({
      'POST /auth/sso/exchange': () => {
        exchanges++;
        return json({ ...tokenAnswer('eve', 'o1'), email: 'eve@acme', enterprise_id: 'o1' });
      },
    });
    const router = await renderAt('?ok=1&ticket=abc&returnTo=%2Freports%2Fsp');
    expect(screen.getByText('正在完成 SSO 登录...')).toBeInTheDocument();
    await vi.waitFor(() => expect(router.state.location.pathname).toBe('/'));
    const { storedRecord, displayName } = await import('../session/sessionClient');
    expect(storedRecord()?.orgId).toBe('o1');
    expect(displayName()).toBe('eve@acme');
    const { completeSso } = await import('./ssoExchange');
    await completeSso('abc');
    expect(exchanges).toBe(1);
  });

  it.each([
    [json({ message: 'ticket used' }, 400), 'ticket used'],
    [json({}, 502), 'HTTP 502'],
    [json({ ...tokenAnswer('eve', 'o1'), scopes: ['ads:campaign:read'] }), '当前账号未获授权使用此应用，请联系管理员单独授权。'],
  ])('a failed exchange shows its text', async (response, text) => {
    stubFetch({ 'POST /auth/sso/exchange': () => response });
    await renderAt('?ok=1&ticket=t');
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '返回登录' })).toBeInTheDocument();
  });

  it('shows the shell failure and the way back when the tokens cannot be stored', async () => {
    const shell = new FakeShell();
    shell.failures.set('write_session_credential', ['session io: read-only file system']);
    shell.install();
    stubFetch({ 'POST /auth/sso/exchange': () => json({ ...tokenAnswer('eve', 'o1'), email: 'e@x' }) });
    await renderAt('?ok=1&ticket=t2');
    expect(await screen.findByText('session io: read-only file system')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '返回登录' })).toBeInTheDocument();
    const { storedRecord } = await import('../session/sessionClient');
    expect(storedRecord()).toBeNull();
  });
});

describe('launcher handoff', () => {
  const answer = (over: Record<string, unknown> = {}) => ({
    access_token: jwt('alice'),
    refresh_token: 'rt',
    org_id: 'o1',
    expires_at: Date.now() + 3_600_000,
    scopes: ['launcher:ads:read'],
    ...over,
  });

  async function run(shell: FakeShell, body: Record<string, unknown>, status = 200) {
    shell.install();
    stubFetch({ 'POST /auth/launcher-handoff': () => json(body, status) });
    const { handoffExchange } = await import('./handoff');
    const ok = await handoffExchange('a'.repeat(40));
    const { storedRecord } = await import('../session/sessionClient');
    return { ok, stored: storedRecord() };
  }

  it('signs in and writes the shell with the guard it read', async () => {
    const shell = new FakeShell();
    const { ok, stored } = await run(shell, answer());
    expect(ok).toBe(true);
    expect(stored?.orgId).toBe('o1');
    expect(shell.session?.userKey).toBe('alice:o1');
    expect(shell.commands('write_session_credential')[0].args.expectedSession).toEqual({
      accessToken: null,
      refreshToken: null,
      userKey: null,
      updatedAt: null,
    });
  });

  it.each<[string, (s: FakeShell) => void, Record<string, unknown>, number?]>([
    ['after an explicit sign-out', (s) => s.siblingClear(), {}],
    [
      'while another user is signed in through the shell',
      (s) => s.siblingWrite({ accessToken: jwt('bob'), refreshToken: 'b', expiresAt: Date.now() + 1e6, orgId: 'o1', userKey: 'bob:o1', scopes: [] }),
      {},
    ],
    ['with an expiry in the past', () => {}, { expires_at: Date.now() - 1000 }],
    ['without an organisation', () => {}, { org_id: undefined }],
    ['without the product scope', () => {}, { scopes: ['ads:campaign:read'] }],
    ['refused by the server', () => {}, {}, 410],
  ])('is refused silently %s', async (_name, prepare, over, status) => {
    const shell = new FakeShell();
    prepare(shell);
    const before = shell.session;
    const { ok, stored } = await run(shell, answer(over), status ?? 200);
    expect(ok).toBe(false);
    expect(stored).toBeNull();
    expect(shell.session).toBe(before);
  });

  it('takes the expiry from expires_in when expires_at is absent', async () => {
    const { recordFromHandoff } = await import('./handoff');
    expect(recordFromHandoff({ ...answer(), expires_at: undefined, expires_in: 60 }, 1000)?.expiresAt).toBe(61_000);
  });
});
