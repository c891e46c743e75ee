// A shop authorized in seller mode from the real shell: "Authorize shop" hands a talvex-seller link
// to the desktop, whose registered handler (the seller program's stand-in, installed the way
// `make install-desktop` does) signs on from the shared session file, reports the browser launch
// and approves on the consent page. The page follows the request to its end.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { repoDir, shellBinary, Shell } from '../support/shell';
import { waitFor } from '../support/webdriver';
import { API, DEMO, DEMO_PASSWORD, LocalServer, SERVER_ORIGIN } from '../support/server';
import { pageState, sessionFile, signInThroughPage } from './session-support';

let server: LocalServer;
let shell: Shell;

beforeAll(async () => {
  server = await LocalServer.start();
  shell = await Shell.start({
    // The stand-in reads the server from the environment of whoever opens the link.
    env: { TALVEX_CORE_URL: SERVER_ORIGIN },
    prepare: (env) => {
      execFileSync(join(repoDir, 'scripts', 'install-desktop'), [shellBinary], {
        env,
        stdio: 'ignore',
      });
    },
  });
  await shell.waitForPage();
  await waitFor('the sign-in page', async () => (await pageState(shell)).loginShown, 30_000);
});

afterAll(async () => {
  await shell?.close();
  await server?.stop();
});

function texts(language: string) {
  const authz = JSON.parse(
    readFileSync(join(repoDir, 'ui', 'public', 'locales', language, 'authz.json'), 'utf8'),
  );
  return authz.unified.status.completed as string;
}

interface Shop {
  id: string;
  shopName: string;
  browserProfileId?: string | null;
}

async function accountsOfShop(token: string, org: string, shopId: string) {
  const res = await fetch(`${API}/ads/accounts`, {
    headers: { Authorization: `Bearer ${token}`, 'X-Enterprise-Id': org },
  });
  const all = (await res.json()) as {
    shopId?: string | number | null;
    authStatus?: string | null;
    isActive?: boolean;
  }[];
  return all.filter((a) => String(a.shopId) === shopId);
}

describe('seller-mode authorization in the shell', () => {
  it('connects a shop through the seller program that the desktop opens', async () => {
    await signInThroughPage(shell, DEMO.company, DEMO.admin, DEMO_PASSWORD);
    await waitFor(
      'the workspace',
      async () => (await pageState(shell)).activeTabPath !== null,
      30_000,
    );
    // The stand-in signs on as the user of this file.
    await waitFor('the session file', () => sessionFile(shell) ?? undefined);
    const { tokens } = await pageState(shell);
    if (!tokens) throw new Error('no tokens after sign-in');

    const shopsRes = await fetch(`${API}/ads/auth/amazon/shops`, {
      headers: { Authorization: `Bearer ${tokens.accessToken}`, 'X-Enterprise-Id': tokens.orgId },
    });
    const shops = (await shopsRes.json()) as Shop[];
    const maple = shops.find((s) => s.shopName === 'Maple Goods');
    if (!maple) throw new Error('the demo has no Maple Goods');
    expect(maple.browserProfileId).toBeTruthy(); // a bound browser: seller mode
    expect(await accountsOfShop(tokens.accessToken, tokens.orgId, maple.id)).toEqual([]);

    await shell.exec(
      `sessionStorage.setItem('ads-business-destination', '/ad-accounts'); location.reload();`,
    );
    await waitFor(
      'the accounts tab',
      async () => (await pageState(shell)).activeTabPath === '/ad-accounts',
      30_000,
    );
    const findRow = `const row = [...document.querySelectorAll('[data-testid="shop-table"] tbody tr')]
        .find((tr) => tr.textContent.includes(arguments[0]));`;
    await waitFor(
      'the Maple Goods row with its authorize button enabled',
      () =>
        shell.exec<boolean>(
          `${findRow}
           const button = row && row.querySelector('[data-testid="shop-authorize"]');
           return !!button && !button.disabled;`,
          'Maple Goods',
        ),
      30_000,
    ).catch(async (error) => {
      const rows = await shell.exec<string[]>(
        `return [...document.querySelectorAll('[data-testid="shop-table"] tbody tr')].map((tr) =>
           tr.textContent + ' | ' + [...tr.querySelectorAll('button')].map((b) => b.getAttribute('data-testid') + ':' + b.disabled).join(','));`,
      );
      throw new Error(`${String(error)}; rows: ${JSON.stringify(rows)}`);
    });
    await shell.exec(
      `${findRow} row.querySelector('[data-testid="shop-authorize"]').click();`,
      'Maple Goods',
    );

    // No consent page is opened by the test: the desktop's handler does all of it.
    const done = [texts('zh-CN'), texts('en-US')];
    const status = await waitFor(
      'the request to end connected',
      async () => {
        const text = await shell.exec<string | null>(
          `const s = document.querySelector('[data-testid="auth-progress"] [data-testid="auth-status"]');
           return s ? s.textContent : null;`,
        );
        return text && done.includes(text) ? text : undefined;
      },
      60_000,
    );
    expect(done).toContain(status);
    const accounts = await accountsOfShop(tokens.accessToken, tokens.orgId, maple.id);
    expect(accounts).toHaveLength(1);
    expect(accounts[0]).toMatchObject({ isActive: true, authStatus: 'active' });
  });
});
