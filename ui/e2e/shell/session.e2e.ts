// The UI and its siblings share one session through the real shell's session file: a sign-in
// writes it, a sibling's refresh is adopted, a sibling's sign-out signs the UI out.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Shell } from '../support/shell';
import { waitFor } from '../support/webdriver';
import { API, DEMO, DEMO_PASSWORD, LocalServer } from '../support/server';
import { pageState, serverLogin, sessionFile, sibling, signInThroughPage } from './session-support';

let server: LocalServer;
let shell: Shell;

beforeAll(async () => {
  server = await LocalServer.start();
  shell = await Shell.start();
  await shell.waitForPage();
});

afterAll(async () => {
  await shell?.close();
  await server?.stop();
});

describe('session shared through the shell', () => {
  it('writes the session file when the user signs in', async () => {
    await waitFor('the sign-in page', async () => (await pageState(shell)).loginShown, 30_000);
    await signInThroughPage(shell, DEMO.company, DEMO.admin, DEMO_PASSWORD);
    const state = await waitFor(
      'the workspace',
      async () => {
        const s = await pageState(shell);
        return s.activeTabPath === '/dashboard' && s;
      },
      30_000,
    );
    const file = await waitFor('the session file', () => sessionFile(shell) ?? undefined);
    expect(file).toMatchObject({
      version: 1,
      accessToken: state.tokens!.accessToken,
      refreshToken: state.tokens!.refreshToken,
      orgId: state.tokens!.orgId,
      expiresAt: state.tokens!.expiresAt,
      userKey: expect.stringMatching(new RegExp(`:${state.tokens!.orgId}$`)),
      updatedBy: 'localhost',
    });
  });

  it("adopts tokens a sibling refreshed for the same user", async () => {
    const file = sessionFile(shell)!;
    const fresh = await serverLogin(DEMO.company, DEMO.admin, DEMO_PASSWORD);
    const expiresAt = Math.max(Date.now() + fresh.expires_in * 1000, Number(file.expiresAt) + 1000);
    await sibling(shell, [
      'session', 'write',
      '--access-token', fresh.access_token,
      '--refresh-token', fresh.refresh_token,
      '--expires-at', String(expiresAt),
      '--org', String(file.orgId),
      '--user-key', String(file.userKey),
      '--scopes', fresh.scopes.join(','),
      '--updated-by', 'sibling',
    ]);
    // The watcher polls every 2 seconds.
    await waitFor(
      'the UI to take the sibling tokens',
      async () => (await pageState(shell)).tokens?.accessToken === fresh.access_token,
      8_000,
    );
    const state = await pageState(shell);
    expect(state).toMatchObject({ loginShown: false, activeTabPath: '/dashboard' });
    expect(state.tokens).toMatchObject({ refreshToken: fresh.refresh_token, expiresAt });
  });

  it('signs out when a sibling signs out', async () => {
    await sibling(shell, ['session', 'clear']);
    await waitFor(
      'the UI to sign out',
      async () => {
        const s = await pageState(shell);
        return s.loginShown && s.tokens === null;
      },
      8_000,
    );
    expect(sessionFile(shell)).toBeNull();
    expect(await shell.exec('return localStorage.getItem("refresh_token")')).toBeNull();
  });

  it('ends the session on the server when the user signs out from the menu', async () => {
    await signInThroughPage(shell, DEMO.company, DEMO.admin, DEMO_PASSWORD);
    const tokens = await waitFor(
      'the workspace',
      async () => {
        const s = await pageState(shell);
        return s.activeTabPath === '/dashboard' ? (s.tokens ?? undefined) : undefined;
      },
      30_000,
    );
    const me = () =>
      fetch(`${API}/users/me`, { headers: { Authorization: `Bearer ${tokens.accessToken}` } });
    expect((await me()).status).toBe(200);

    await shell.exec(`document.querySelector('[data-testid="user-avatar"]').click();`);
    await waitFor(
      'the sign-out menu item',
      () =>
        shell.exec<boolean>(`
          const item = [...document.querySelectorAll('[role="menuitem"]')]
            .find((e) => e.textContent.trim() === '退出登录');
          if (item) item.click();
          return !!item;`),
      10_000,
    );
    await waitFor('the sign-in page', async () => (await pageState(shell)).loginShown, 15_000);
    await waitFor('the server to end the session', async () => (await me()).status === 401, 10_000);
    const refresh = await fetch(`${API}/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refreshToken: tokens.refreshToken }),
    });
    expect(refresh.status).toBe(401);
  });
});
