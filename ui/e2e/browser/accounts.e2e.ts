// Ad accounts in Chromium against the local server: a shop authorized through the consent page in
// a second page (surviving a reload mid-way), a declined consent, a lapsed account repaired under
// its own id, a disconnect that asks first and is logged, and the Stores page's ASIN lookup.
import type { Server } from 'node:http';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../support/browser';
import { LocalServer, until } from '../support/server';
import { buildHarness, serveUi } from './frameSupport';
import { activePanel, api, openTab, signInEnglish } from './campaignsSupport';

interface Shop {
  id: string;
  shopName: string;
}
interface Account {
  id: string;
  shopId?: string | number | null;
  authStatus?: string | null;
  isActive?: boolean;
  currencyCode?: string | null;
}

let server: LocalServer;
let ui: Server;
let browser: Browser;
let harness: { dir: string; remove: () => void };
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  [server, harness] = await Promise.all([LocalServer.start(), buildHarness()]);
  ui = await serveUi(harness.dir);
  browser = await launchChromium();
});

afterEach(async () => {
  await Promise.all(contexts.splice(0).map((c) => c.close()));
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
  await server?.stop();
  harness?.remove();
});

async function signedIn(): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  contexts.push(context);
  const page = await context.newPage();
  await signInEnglish(page, 'admin');
  return { context, page };
}

const shopRow = (page: Page, name: string) =>
  activePanel(page)
    .getByTestId('shop-table')
    .locator('tbody tr', { has: page.getByText(name, { exact: true }) });

/** Opens the accounts page narrowed by the search box to one shop. */
async function openShop(page: Page, name: string) {
  await openTab(page, '/ad-accounts');
  await activePanel(page).getByRole('textbox', { name: 'Search shops' }).fill(name);
  await shopRow(page, name).waitFor();
  return shopRow(page, name);
}

async function accountsOf(page: Page, shopName: string): Promise<Account[]> {
  const shops = await api<Shop[]>(page, '/ads/auth/amazon/shops');
  const shop = shops.find((s) => s.shopName === shopName);
  if (!shop) throw new Error(`no shop ${shopName}`);
  const all = await api<Account[]>(page, '/ads/accounts');
  return all.filter((a) => String(a.shopId) === String(shop.id));
}

/** Starts "Authorize in another browser" and opens the consent page from the dialog's "Open here". */
async function startManual(context: BrowserContext, page: Page, shopName: string): Promise<Page> {
  const row = await openShop(page, shopName);
  await row.getByRole('button', { name: 'Authorize in another browser' }).click();
  const dialog = page.getByTestId('auth-progress');
  await expect
    .poll(() => dialog.getByTestId('auth-status').textContent(), { timeout: 30_000 })
    .toBe('Authorize in your usual environment');
  const [consent] = await Promise.all([
    context.waitForEvent('page'),
    dialog.getByRole('button', { name: 'Open here' }).click(),
  ]);
  await consent.waitForLoadState();
  return consent;
}

const progressStatus = (page: Page) =>
  page.getByTestId('auth-progress').getByTestId('auth-status').textContent();

describe('authorizing a shop', () => {
  it('connects a new shop through the consent page, surviving a reload mid-way', async () => {
    const { context, page } = await signedIn();
    expect(await accountsOf(page, 'Maple Goods')).toEqual([]);
    const consent = await startManual(context, page, 'Maple Goods');
    await expect
      .poll(() => consent.getByText('Maple Goods').count(), { timeout: 30_000 })
      .toBeGreaterThan(0);
    await expect
      .poll(() => progressStatus(page), { timeout: 30_000 })
      .toBe('Waiting for Amazon confirmation');

    // A reload restores the open request: the row offers its progress, not a second start.
    await openTab(page, '/ad-accounts');
    const banner = activePanel(page).getByTestId('auth-banner');
    await expect.poll(() => banner.textContent(), { timeout: 30_000 }).toContain('Maple Goods');
    await banner.getByRole('button', { name: 'View authorization progress' }).click();
    await expect
      .poll(() => progressStatus(page), { timeout: 30_000 })
      .toBe('Waiting for Amazon confirmation');

    await consent.getByRole('button', { name: 'Approve' }).click();
    await consent.getByText('Authorization approved').waitFor();
    await expect
      .poll(() => progressStatus(page), { timeout: 30_000 })
      .toBe('Advertising account connected');
    await page.getByTestId('auth-progress').getByRole('button', { name: 'Back to shops' }).click();
    await shopRow(page, 'Maple Goods').getByText('Authorized', { exact: true }).waitFor();
    const accounts = await accountsOf(page, 'Maple Goods');
    expect(accounts).toHaveLength(1);
    expect(accounts[0]).toMatchObject({ isActive: true, authStatus: 'active' });
  });

  it('shows a declined consent as incomplete and connects nothing', async () => {
    const { context, page } = await signedIn();
    const before = await accountsOf(page, 'Thames Kitchen');
    const consent = await startManual(context, page, 'Thames Kitchen');
    await consent.getByRole('button', { name: 'Decline' }).click();
    await consent.getByText('Authorization declined').waitFor();
    await expect
      .poll(() => progressStatus(page), { timeout: 30_000 })
      .toBe('Authorization incomplete');
    expect(await page.getByTestId('auth-progress').getByTestId('auth-hint').textContent()).toMatch(
      /declined/i,
    );
    expect(await accountsOf(page, 'Thames Kitchen')).toEqual(before);
  });

  it('repairs a lapsed grant on the same account', async () => {
    const { context, page } = await signedIn();
    const [before] = await accountsOf(page, 'Lakeside Pets');
    expect(before.authStatus).not.toBe('active');
    const campaignsBefore = await api<unknown[]>(
      page,
      `/ads/campaigns?campaignType=sponsoredProducts&accountId=${before.id}`,
    );
    const consent = await startManual(context, page, 'Lakeside Pets');
    await consent.getByRole('button', { name: 'Approve' }).click();
    await expect
      .poll(() => progressStatus(page), { timeout: 30_000 })
      .toBe('Advertising account connected');
    const after = await accountsOf(page, 'Lakeside Pets');
    expect(after).toHaveLength(1);
    expect(after[0]).toMatchObject({ id: before.id, isActive: true, authStatus: 'active' });
    const campaignsAfter = await api<unknown[]>(
      page,
      `/ads/campaigns?campaignType=sponsoredProducts&accountId=${before.id}`,
    );
    expect(campaignsAfter.length).toBe(campaignsBefore.length);
    const log = await api<{ action: string }[]>(
      page,
      `/ads/audit-log?entityKind=ad_account&entityId=${before.id}`,
    );
    expect(log.map((e) => e.action)).toContain('reauthorize');
  });

  it('asks before disconnecting and logs the disconnect', async () => {
    const { page } = await signedIn();
    const [account] = await accountsOf(page, 'Alpine Outdoor');
    expect(account?.isActive).toBe(true);
    const row = await openShop(page, 'Alpine Outdoor');
    await row.getByRole('button', { name: 'Disconnect' }).click();
    const dialog = page.getByRole('dialog', { name: 'Disconnect ads for Alpine Outdoor?' });
    await dialog.getByRole('button', { name: 'Close', exact: true }).last().click();
    await dialog.waitFor({ state: 'hidden' });
    expect((await accountsOf(page, 'Alpine Outdoor'))[0].isActive).toBe(true);

    await row.getByRole('button', { name: 'Disconnect' }).click();
    await dialog.getByRole('button', { name: 'Disconnect' }).click();
    await until('the account to be disconnected', async () => {
      const [a] = await accountsOf(page, 'Alpine Outdoor');
      return a.authStatus === 'disconnected' && !a.isActive;
    });
    await row.getByText('Authorized', { exact: true }).waitFor({ state: 'detached' });
    const log = await api<{ action: string; performedBy: string }[]>(
      page,
      `/ads/audit-log?entityKind=ad_account&entityId=${account.id}`,
    );
    expect(log[0]).toMatchObject({ action: 'disconnect' });
  });
});

describe('stores', () => {
  it('finds the ASINs behind a Store page address', async () => {
    const { page } = await signedIn();
    const accounts = await api<Account[]>(page, '/ads/accounts');
    const us = accounts.find((a) => a.currencyCode === 'USD' && a.isActive)!;
    const stores = await api<{ storePageUrl?: string | null }[]>(
      page,
      `/ads/stores?accountId=${us.id}`,
    );
    const url = stores.map((s) => s.storePageUrl).find((u) => u && u.startsWith('https://'));
    expect(url).toBeTruthy();
    await openTab(page, `/stores?adAccountId=${us.id}`);
    await activePanel(page).getByRole('tab', { name: 'Store pages' }).click();
    await activePanel(page).getByRole('button', { name: 'Check landing page products' }).click();
    const lookup = activePanel(page).getByTestId('asin-lookup');
    await lookup.getByRole('textbox', { name: 'Store page URL' }).fill(url!);
    await lookup.getByRole('button', { name: 'Look up ASINs' }).click();
    const chips = lookup.locator('[data-asin]');
    await chips.first().waitFor();
    const href = await chips.first().getByRole('link').getAttribute('href');
    expect(href).toMatch(/^https:\/\/www\.amazon\.com\/dp\/[A-Z0-9]{10}$/);
  });
});
