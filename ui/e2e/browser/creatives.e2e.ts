// The asset library and SB creatives in Chromium against the local server: a PNG uploaded through
// the dialog turns active after a status refresh; a product collection version created in the
// dialog is pending and shows in the review history.
import { deflateSync } from 'node:zlib';
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/browser';
import { API, DEMO, DEMO_PASSWORD, LocalServer, until } from '../support/server';
import { serveUi, signIn, UI } from './frameSupport';

let server: LocalServer;
let ui: Server;
let browser: Browser;

beforeAll(async () => {
  server = await LocalServer.start();
  ui = await serveUi();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await new Promise((r) => (ui ? ui.close(r) : r(undefined)));
  await server?.stop();
});

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf: Buffer): number {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type: string, data: Buffer): Buffer {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
/** A real, solid-colour PNG of the given size. */
function png(width: number, height: number): Buffer {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x7f)]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

interface Account {
  id: string;
  profileId?: string;
  currencyCode: string;
}

async function token(): Promise<string> {
  const login = await fetch(`${API}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName: DEMO.company, username: DEMO.admin, password: DEMO_PASSWORD, productId: 'ads' }),
  });
  return ((await login.json()) as { access_token: string }).access_token;
}

/** A USD account with a profile, brands and SB ads. */
async function sbAccount(): Promise<Account> {
  const access = await token();
  const auth = { headers: { Authorization: `Bearer ${access}` } };
  const accounts = (await (await fetch(`${API}/ads/accounts`, auth)).json()) as Account[];
  for (const a of accounts.filter((x) => x.currencyCode === 'USD' && x.profileId)) {
    const ads = (await (await fetch(`${API}/ads/creatives/sb-ads?accountId=${a.id}`, auth)).json()) as unknown[];
    const brands = (await (await fetch(`${API}/ads/brands?accountId=${a.id}`, auth)).json()) as unknown[];
    if (ads.length > 0 && brands.length > 0) return a;
  }
  throw new Error('no USD account with SB ads and brands');
}

async function open(path: string, account: Account): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
  const page = await context.newPage();
  await page.goto(UI + '/');
  const destination = `${path}?adAccountId=${account.id}&profileId=${account.profileId}`;
  await page.evaluate((d) => sessionStorage.setItem('ads-business-destination', d), destination);
  await signIn(page, 'admin');
  return page;
}

async function chooseFirst(page: Page, label: string) {
  await page.getByLabel(label, { exact: true }).first().click();
  await page.getByRole('option').first().click();
}

describe('creatives', () => {
  it('uploads a PNG that turns active after a status refresh', async () => {
    const account = await sbAccount();
    const page = await open('/creatives', account);
    const upload = page.getByRole('button', { name: '上传素材' });
    await until('the upload button', () => upload.isEnabled());
    await upload.click();
    const dialog = page.getByRole('dialog');
    await chooseFirst(page, '品牌');
    await dialog.locator('input[type=file]').setInputFiles({ name: 'hero.png', mimeType: 'image/png', buffer: png(1200, 1200) });
    await dialog.getByRole('button', { name: '上传', exact: true }).click();
    const status = dialog.getByTestId('upload-status');
    await until('the registered asset', () => status.isVisible(), 30_000);
    await until('the asset to turn active', async () => {
      if ((await status.textContent())?.includes('ACTIVE')) return true;
      await dialog.getByRole('button', { name: '刷新状态' }).click();
      return false;
    }, 30_000, 500);
    await page.context().close();
  });

  it('creates a product collection version that is pending and in the review history', async () => {
    const account = await sbAccount();
    const page = await open('/sb-creatives', account);
    await until('the ad select', () => page.getByLabel('关联的品牌推广广告', { exact: true }).first().isVisible());
    await chooseFirst(page, '关联的品牌推广广告');
    await page.getByRole('tab', { name: '商品集' }).click();
    const table = page.getByTestId('sb-versions-productCollection');
    await until('the product collection versions', () => table.isVisible());
    const before = await table.locator('tbody tr').count();

    await page.getByRole('button', { name: '创建 商品集' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('品牌名称').fill('Acme');
    await dialog.getByLabel('品牌 Logo 素材 ID').fill('amzn1.assetlibrary.asset1.logo');
    await dialog.getByLabel('标题').fill('Fresh picks for spring');
    for (const asin of ['b0e2e00001', 'B0E2E00002']) {
      await dialog.getByRole('textbox', { name: '添加 ASIN' }).fill(asin);
      await dialog.getByRole('button', { name: '添加', exact: true }).click();
    }
    await dialog.getByRole('button', { name: '创建', exact: true }).click();
    await until('the dialog to close', async () => !(await dialog.isVisible()));
    await until('the new pending version', async () => (await table.locator('tbody tr').count()) === before + 1);
    await until('its pending review', () => table.locator('tbody tr').first().getByText('审核中').first().isVisible());

    await page.getByRole('tab', { name: '审核历史' }).click();
    const history = page.getByTestId('sb-review-history');
    await until('the review history', () => history.isVisible());
    await until('the new version in review', () =>
      history.locator('tbody tr').first().getByText('审核中').isVisible(),
    );
    await page.context().close();
  });
});
