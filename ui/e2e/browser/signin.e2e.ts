// Signing in to the built UI in Chromium against the real local server: password sign-in, the
// server's refusal, single-sign-on enforcement and round trip, the product scope, saved passwords.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openUi, Preview, UI_ORIGIN } from '../support/browser';
import { API, DEMO, DEMO_PASSWORD, LocalServer, SSO_COMPANY, until } from '../support/server';

let server: LocalServer;
let preview: Preview;
let browser: Browser;

beforeAll(async () => {
  server = await LocalServer.start();
  preview = await Preview.start();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await preview?.stop();
  await server?.stop();
});

const companyField = (page: Page) => page.getByLabel('公司名称');
const usernameField = (page: Page) => page.getByLabel('用户名');
const passwordField = (page: Page) => page.getByLabel('密码', { exact: true });
const signInButton = (page: Page) => page.getByRole('button', { name: '登录', exact: true });

async function fill(page: Page, company: string, username: string, password: string) {
  await companyField(page).fill(company);
  await usernameField(page).fill(username);
  await passwordField(page).fill(password);
}

/** The workspace shows its first tab: the dashboard, with its page code. */
async function dashboardShown(page: Page) {
  await page
    .locator('[data-tab-path="/dashboard"][data-active="true"] [data-design-page="B01"]')
    .waitFor({ state: 'attached', timeout: 30_000 });
}

/** Waits on a condition in the page, long enough for a cold start of the UI. */
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 20_000, interval: 50 });

/** Drops the session as a sign-out does, without the frame's menu. */
const signOutLocally = (page: Page) =>
  page.evaluate(() => {
    sessionStorage.removeItem('talvex_tokens');
    localStorage.removeItem('refresh_token');
  });

const storedTokens = (page: Page) =>
  page.evaluate(() => window.sessionStorage.getItem('talvex_tokens'));

describe('sign-in page', () => {
  it('signs in with the demo credentials and lands on the dashboard tab', async () => {
    const { context, page } = await openUi(browser);
    page.on('dialog', (d) => void d.dismiss());
    await fill(page, DEMO.company, DEMO.admin, DEMO_PASSWORD);
    await passwordField(page).press('Enter');
    await dashboardShown(page);
    const record = JSON.parse((await storedTokens(page)) ?? 'null');
    expect(record).toMatchObject({ orgId: expect.any(String), scopes: expect.arrayContaining(['ads:campaign:read']) });
    expect(await page.evaluate(() => localStorage.getItem('talvex_login_history'))).toContain('"company":"demo"');
    await context.close();
  });

  it("shows the server's message for a wrong password", async () => {
    const refused = await fetch(`${API}/auth/headless-login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ companyName: DEMO.company, username: DEMO.admin, password: 'wrong', productId: 'ads' }),
    });
    const { message } = (await refused.json()) as { message: string };
    expect(refused.status).toBeGreaterThanOrEqual(400);

    const { context, page } = await openUi(browser);
    await fill(page, DEMO.company, DEMO.admin, 'wrong');
    await signInButton(page).click();
    await poll(() => page.getByTestId('login-error').textContent()).toBe(message);
    // The page keeps what was typed and stays signed out.
    expect(await usernameField(page).inputValue()).toBe(DEMO.admin);
    expect(await storedTokens(page)).toBeNull();
    await context.close();
  });

  it('refuses a user without the product scope', async () => {
    const { context, page } = await openUi(browser);
    await fill(page, DEMO.company, DEMO.outsider, DEMO_PASSWORD);
    await signInButton(page).click();
    await poll(() => page.getByTestId('login-error').textContent())
      .toBe('当前账号未获授权使用此应用，请联系管理员单独授权。');
    expect(await storedTokens(page)).toBeNull();
    await context.close();
  });

  it('hides the password fields of a company that enforces single sign-on after 600 ms', async () => {
    const { context, page } = await openUi(browser);
    await companyField(page).fill(SSO_COMPANY);
    const typedAt = Date.now();
    await page.getByTestId('sso-enforced').waitFor();
    expect(Date.now() - typedAt).toBeGreaterThanOrEqual(590);
    expect(await usernameField(page).count()).toBe(0);
    expect(await passwordField(page).count()).toBe(0);
    expect(await signInButton(page).count()).toBe(0);
    // Clearing the company shows them again at once.
    await companyField(page).fill('');
    await usernameField(page).waitFor({ timeout: 500 });
    await context.close();
  });

  it('keeps a saved password for the session and asks again after a restart', async () => {
    const first = await openUi(browser);
    const asked: string[] = [];
    first.page.on('dialog', (d) => {
      asked.push(d.message());
      void d.accept();
    });
    await fill(first.page, DEMO.company, DEMO.viewer, DEMO_PASSWORD);
    await signInButton(first.page).click();
    await dashboardShown(first.page);
    await until('the password question', () => asked.length === 1);
    expect(asked).toEqual(['是否保存密码到本设备？']);
    await until('the saved password', () =>
      first.page.evaluate(() => (localStorage.getItem('talvex_login_history') ?? '').includes('demo::viewer')),
    );

    // Signed out in the same session: the saved password is filled in and not asked for again.
    await signOutLocally(first.page);
    await first.page.reload();
    await poll(() => passwordField(first.page).inputValue()).toBe(DEMO_PASSWORD);
    expect(await companyField(first.page).inputValue()).toBe(DEMO.company);
    expect(await usernameField(first.page).inputValue()).toBe(DEMO.viewer);
    await first.page.getByText('已保存密码 · 点击清除').waitFor();
    await signInButton(first.page).click();
    await dashboardShown(first.page);
    expect(asked).toHaveLength(1);

    // A restart after signing out: local storage survives, the session's device key does not.
    await signOutLocally(first.page);
    const state = await first.context.storageState();
    await first.context.close();
    const second = await openUi(browser, { storageState: state });
    second.page.on('dialog', (d) => {
      asked.push(d.message());
      void d.dismiss();
    });
    await poll(() => usernameField(second.page).inputValue()).toBe(DEMO.viewer);
    // The company field offers the history, each company with its delete button.
    await companyField(second.page).click();
    await second.page.getByRole('option', { name: DEMO.company }).waitFor();
    await second.page.getByRole('button', { name: `删除 ${DEMO.company} 的登录历史` }).waitFor();
    await second.page.keyboard.press('Escape');
    expect(await passwordField(second.page).inputValue()).toBe('');
    expect(await second.page.getByText('已保存密码 · 点击清除').count()).toBe(0);
    await passwordField(second.page).fill(DEMO_PASSWORD);
    await signInButton(second.page).click();
    await dashboardShown(second.page);
    await until('the question asked again', () => asked.length === 2);
    await second.context.close();
  }, 180_000);

  it('completes the single-sign-on round trip through the provider consent page', async () => {
    const { context, page } = await openUi(browser);
    await companyField(page).fill(SSO_COMPANY);
    await page.getByTestId('sso-enforced').waitFor();
    await page.getByRole('button', { name: '使用飞书登录' }).click();
    await page.waitForURL((url) => url.origin === new URL(API).origin, { waitUntil: 'commit' });
    await page.locator('#result').selectOption('success');
    // The stand-in provider names no one by itself: the person types who they are.
    const email = 'alice@sso-demo.example';
    await page.locator('#email').fill(email);
    await page.locator('form button[type="submit"]').click();
    // Only the commit: the notification stream opened by the page holds back its load event.
    await page.waitForURL((url) => url.origin === UI_ORIGIN, { waitUntil: 'commit' });
    await dashboardShown(page);
    expect(await page.evaluate(() => sessionStorage.getItem('talvex_display_name'))).toBe(email);
    // A reload does not run the used ticket again.
    expect(new URL(page.url()).pathname).toBe('/');
    await context.close();
  }, 120_000);
});
