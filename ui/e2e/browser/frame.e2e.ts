// The frame in Chromium against the local server: navigation by scopes, the scope bar over the
// demo shops, live notifications, and sign-out.
import { mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { API, LocalServer, until } from '../support/server';
import {
  accessToken,
  buildHarness,
  CROSS_SITE_UI,
  pushNotification,
  serveUi,
  signIn,
  storedTokens,
  UI,
} from './frameSupport';

let server: LocalServer;
let ui: Server;
let browser: Browser;
let harness: { dir: string; remove: () => void };

beforeAll(async () => {
  [server, harness] = await Promise.all([LocalServer.start(), buildHarness()]);
  ui = await serveUi(harness.dir);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
  await server?.stop();
  harness?.remove();
});

async function freshPage(): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1366, height: 800 } });
  return { context, page: await context.newPage() };
}

const railGroups = (page: Page) =>
  page
    .locator('.talvex-rail [data-group]')
    .evaluateAll((els) => els.map((e) => e.getAttribute('data-group')));

/** Waits until no animation or transition runs, so that a screenshot shows the settled frame. */
const settled = (page: Page) =>
  page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));

async function api<T>(path: string, token: string): Promise<T> {
  const r = await fetch(`${API}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return (await r.json()) as T;
}

describe('frame', () => {
  it('shows the navigation after sign-in and opens groups as tabs with breadcrumbs', async () => {
    const { context, page } = await freshPage();
    await signIn(page, 'admin');
    expect(await railGroups(page)).toEqual([
      'overview',
      'campaignMgmt',
      'optimization',
      'automation',
      'creativeBrand',
      'reports',
      'account',
    ]);
    const crumbs = page.getByRole('navigation', { name: 'breadcrumb' });
    await until('dashboard crumbs', async () => (await crumbs.innerText()).includes('广告总览'));

    await page.locator('[data-group="campaignMgmt"]').click();
    const strip = page.getByRole('tablist', { name: '打开的功能页' });
    await until('the SP tab', () => strip.getByRole('tab', { name: /SP 商品推广/ }).isVisible());
    expect(
      await strip.getByRole('tab', { name: /SP 商品推广/ }).getAttribute('aria-selected'),
    ).toBe('true');
    const panel = page.getByRole('complementary', { name: '投放管理' });
    expect(await panel.getByRole('button').allInnerTexts()).toEqual([
      'SP 商品推广',
      'SB 品牌推广',
      'SD 展示推广',
      '广告组合',
    ]);
    expect((await crumbs.innerText()).replace(/\s+/g, ' ')).toContain('投放管理 › SP 商品推广');

    await strip.getByRole('button', { name: '关闭 SP 商品推广' }).click();
    await until('one tab left', async () => (await strip.getByRole('tab').count()) === 1);
    await context.close();
  });

  it('lands Home on the one dashboard tab and carries the dates there', async () => {
    const { context, page } = await freshPage();
    // A page with dates of its own, opened at sign-in the way a business link opens one.
    await page.goto(UI + '/');
    await page.evaluate(() =>
      sessionStorage.setItem('ads-business-destination', '/sp?from=2026-01-05&to=2026-01-18'),
    );
    await signIn(page, 'admin');
    const panels = page.locator('[role="tabpanel"][data-tab-path]');
    const paths = () => panels.evaluateAll((els) => els.map((e) => e.getAttribute('data-tab-path')));
    await until('the page with dates', async () => (await paths()).includes('/sp?from=2026-01-05&to=2026-01-18'));

    const home = page.getByRole('button', { name: '回到主页' });
    for (let i = 0; i < 3; i++) await home.click();
    await until('the dashboard with the dates', async () =>
      (await paths()).includes('/dashboard?from=2026-01-05&to=2026-01-18'),
    );
    expect((await paths()).filter((p) => p!.startsWith('/dashboard'))).toHaveLength(1);
    expect(await paths()).toHaveLength(2);
    expect(
      await page.locator('[role="tabpanel"][data-tab-path^="/dashboard"]').getAttribute('data-active'),
    ).toBe('true');
    await context.close();
  });

  it.each([
    ['zh-CN', 'creativeBrand'],
    ['en-US', 'account'],
    ['en-US', 'optimization'],
  ])('keeps the %s rail label of %s clear of its button edges', async (lang, group) => {
    const { context, page } = await freshPage();
    await context.addInitScript((l) => localStorage.setItem('talvex_ads_lang', l), lang);
    await signIn(page, 'admin');
    const button = page.locator(`.talvex-rail [data-group="${group}"]`);
    // The highlighted state is the one that shows the edges.
    await button.click();
    const fit = await button.evaluate((el) => {
      const b = el.getBoundingClientRect();
      const label = el.querySelector('.talvex-rail-group-label') as HTMLElement;
      // Each line's ink, from a range over the text, not the label box that clips it.
      const range = document.createRange();
      range.selectNodeContents(label);
      const lines = [...range.getClientRects()];
      return {
        left: Math.min(...lines.map((r) => r.left)) - b.left,
        right: b.right - Math.max(...lines.map((r) => r.right)),
        // Wider than its box, or more lines than the two the label shows.
        clipped:
          label.scrollWidth > label.clientWidth + 1 ||
          new Set(lines.map((r) => Math.round(r.top))).size > 2,
      };
    });
    expect(fit.clipped).toBe(false);
    expect(fit.left).toBeGreaterThanOrEqual(3);
    expect(fit.right).toBeGreaterThanOrEqual(3);
    await context.close();
  });

  it("filters the navigation by the read-only user's scopes", async () => {
    const { context, page } = await freshPage();
    await signIn(page, 'viewer');
    const token = await accessToken(page);
    const payload = JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString()) as {
      scopes?: string[];
    };
    expect(payload.scopes?.some((s) => s.endsWith(':manage'))).toBe(false);
    // Read scopes reach every group; the campaign group shows all four items to a reader too.
    expect(await railGroups(page)).toEqual([
      'overview',
      'campaignMgmt',
      'optimization',
      'automation',
      'creativeBrand',
      'reports',
      'account',
    ]);
    await page.locator('[data-group="reports"]').click();
    const panel = page.getByRole('complementary', { name: '数据与复盘' });
    expect(await panel.getByRole('button').count()).toBe(5);
    await context.close();
  });

  it('offers the demo shops in the scope bar; another marketplace changes the tab query', async () => {
    const { context, page } = await freshPage();
    await signIn(page, 'admin');
    const token = await accessToken(page);
    const answer = await api<unknown>('/ads/accounts', token);
    const accounts = (Array.isArray(answer) ? answer : (answer as { data: unknown[] }).data) as {
      id: string;
      accountName?: string;
      marketplaceId?: string;
      currencyCode?: string;
      timezone?: string;
    }[];
    // Each shop's marketplace is an account of its own: move from the first to another marketplace.
    const [from, to] = [
      accounts[0],
      accounts.find((a) => a.marketplaceId !== accounts[0].marketplaceId)!,
    ];
    const label = (a: (typeof accounts)[number]) => a.accountName || String(a.id);

    await page.goto(
      `${UI}/__harness/scope/index.html?path=${encodeURIComponent(`/sp?adAccountId=${from.id}&page=3&campaignId=9`)}`,
    );
    const accountSelect = page.getByRole('combobox', { name: '广告账户' });
    await until(
      'the first account',
      async () => (await accountSelect.inputValue()) === label(from),
    );
    await accountSelect.click();
    const offered = await page.getByRole('option').allInnerTexts();
    expect(offered).toEqual(accounts.map(label));
    await page.getByRole('option', { name: label(to), exact: true }).click();

    const where = page.getByTestId('tab-path');
    const query = async () => new URLSearchParams((await where.innerText()).split('?')[1]);
    await until(
      'the new account in the query',
      async () => (await query()).get('adAccountId') === String(to.id),
    );
    expect((await query()).get('page')).toBeNull();
    expect((await query()).get('campaignId')).toBeNull();
    const profile = page.getByRole('combobox', { name: '站点 Profile' });
    await until('the marketplace of the new account', async () =>
      (await profile.inputValue()).includes(String(to.marketplaceId)),
    );
    await until('currency and time zone', () =>
      page.getByText(`${to.currencyCode} · ${to.timezone}`).isVisible(),
    );

    // The scoped list below the bar: the real accounts, five to a page.
    await until(
      'the first page of accounts',
      async () => (await page.locator('tbody tr').count()) === Math.min(5, accounts.length),
    );
    await page.getByLabel('搜索').fill(label(to));
    await until('the searched account', async () => (await page.locator('tbody tr').count()) === 1);
    await page.getByLabel('搜索').fill('');
    mkdirSync('/tmp/talvex-shots', { recursive: true });
    for (const theme of ['light', 'dark']) {
      await page.evaluate((t) => localStorage.setItem('talvex_theme_pref', t), theme);
      await page.reload();
      await until(
        'the reloaded harness',
        async () =>
          (await page.locator('tbody tr').count()) > 0 &&
          (await page.getByText('站点已就绪').isVisible()),
      );
      await settled(page);
      await page.screenshot({ path: `/tmp/talvex-shots/scope-table-${theme}.png`, fullPage: true });
    }
    await until('the ready chip', () => page.getByText('站点已就绪').isVisible());
    await context.close();
  });

  it('pops up a notification created on the server and opens it in the center', async () => {
    const { context, page } = await freshPage();
    await signIn(page, 'admin');
    const badge = page.getByTestId('notification-badge');
    const before = (await badge.count()) ? await badge.innerText() : '0';
    const title = `预算即将耗尽 ${Date.now()}`;
    await pushNotification('admin', {
      title,
      body: '第一行\n第二行',
      severity: 'critical',
      data: { campaignId: '42' },
    });
    // The demo's own background work (report tasks, schedules) may pop up cards of its own too.
    const card = page.getByTestId('notification-card').filter({ hasText: title });
    await until('the pop-up card', () => card.first().isVisible());
    await until(
      'the unread badge',
      async () => (await badge.count()) > 0 && (await badge.innerText()) !== before,
    );

    await card.first().click();
    const center = page.getByRole('dialog', { name: '消息中心' });
    await until('the detail', () => center.getByTestId('notification-detail').isVisible());
    expect(await center.getByTestId('notification-detail').innerText()).toContain('campaignId');
    await page.keyboard.press('Escape');
    await until('the center to close', async () => !(await center.isVisible()));
    await context.close();
  });

  // Across sites the session cookie is neither set nor sent, so only the refresh token in the
  // sign-out's body tells the server which session ends.
  it.each([
    ['the same site as the server', UI],
    ['another site than the server', CROSS_SITE_UI],
  ])(
    'signs out from the user menu on %s: the session ends on the server and the sign-in page returns',
    async (_site, origin) => {
      const { context, page } = await freshPage();
      await signIn(page, 'admin', origin);
      const { accessToken: token, refreshToken } = await storedTokens(page);
      expect(refreshToken).not.toBe('');
      const me = () => fetch(`${API}/users/me`, { headers: { Authorization: `Bearer ${token}` } });
      expect((await me()).status).toBe(200);

      await page.getByTestId('user-avatar').click();
      await page.getByRole('menuitem', { name: '退出登录' }).click();
      await until('the sign-in page', () => page.getByTestId('login-page').isVisible());
      expect(await page.evaluate(() => sessionStorage.getItem('talvex_tokens'))).toBeNull();
      expect(await page.evaluate(() => localStorage.getItem('refresh_token'))).toBeNull();
      expect((await me()).status).toBe(401);
      const refresh = await fetch(`${API}/auth/refresh`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refreshToken }),
      });
      expect(refresh.status).toBe(401);
      await context.close();
    },
  );

  // Screens of the frame in both themes and languages, saved for review under /tmp/talvex-shots.
  it.each([
    ['zh-CN', 'light', '投放管理'],
    ['zh-CN', 'dark', '投放管理'],
    ['en-US', 'light', 'Campaign management'],
    ['en-US', 'dark', 'Campaign management'],
  ])('draws the frame in %s, %s theme', async (lang, theme, groupLabel) => {
    const { context, page } = await freshPage();
    await context.addInitScript(
      ([l, t]) => {
        localStorage.setItem('talvex_ads_lang', l);
        localStorage.setItem('talvex_theme_pref', t);
      },
      [lang, theme],
    );
    await signIn(page, 'admin');
    expect(await page.evaluate(() => document.documentElement.className)).toContain(theme);
    await page.locator('[data-group="campaignMgmt"]').click();
    await until(
      'the side panel',
      async () => (await page.locator('.talvex-side-heading').innerText()) === groupLabel,
    );
    await page.locator('[data-group="reports"]').click();
    await pushNotification('admin', {
      title: lang === 'en-US' ? 'Spend spike on Brand campaign' : '品牌活动花费激增',
      body: 'ACOS 48% → 71%',
      severity: 'warning',
    });
    await until('the pop-up card', () => page.getByTestId('notification-card').isVisible());
    mkdirSync('/tmp/talvex-shots', { recursive: true });
    await settled(page);
    await page.screenshot({ path: `/tmp/talvex-shots/frame-${lang}-${theme}.png` });
    await page.getByTestId('notification-bell').click();
    await until('the popover', () => page.locator('.talvex-nf-popover').isVisible());
    await settled(page);
    await page.screenshot({ path: `/tmp/talvex-shots/frame-${lang}-${theme}-popover.png` });
    await page.getByRole('button', { name: '查看全部 →' }).click();
    const center = page.getByRole('dialog', { name: '消息中心' });
    await until(
      'the center list',
      async () => (await center.locator('.talvex-nf-item').count()) > 0,
    );
    await center.locator('.talvex-nf-item').first().click();
    await until('the detail pane', () => center.getByTestId('notification-detail').isVisible());
    await settled(page);
    await page.screenshot({ path: `/tmp/talvex-shots/frame-${lang}-${theme}-center.png` });
    await page.keyboard.press('Escape');
    await page.getByTestId('user-avatar').click();
    await page.getByRole('menuitem', { name: '更换头像' }).click();
    await until('the avatar dialog', () =>
      page.getByRole('dialog', { name: '更换头像' }).isVisible(),
    );
    await settled(page);
    await page.screenshot({ path: `/tmp/talvex-shots/frame-${lang}-${theme}-avatar.png` });
    await context.close();
  });
});
