// Reports in Chromium against the local server: request a report for a kind never ingested, follow
// its task to "Ready", browse the rows it brought, and export a page as CSV that keeps a Chinese
// campaign name with a comma and quotes in one cell.
import { readFile } from 'node:fs/promises';
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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

interface Account {
  id: string;
  profileId?: string;
  currencyCode: string;
}

async function firstUsAccount(): Promise<Account> {
  const login = await fetch(`${API}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      companyName: DEMO.company,
      username: DEMO.admin,
      password: DEMO_PASSWORD,
      productId: 'ads',
    }),
  });
  const { access_token } = (await login.json()) as { access_token: string };
  const r = await fetch(`${API}/ads/accounts`, {
    headers: { Authorization: `Bearer ${access_token}` },
  });
  const accounts = (await r.json()) as Account[];
  return accounts.find((a) => a.currencyCode === 'USD' && a.profileId)!;
}

const day = (daysAgo: number) =>
  new Date(Date.now() - daysAgo * 86_400_000).toISOString().slice(0, 10);

async function choose(page: Page, testId: string, option: string) {
  await page.getByTestId(testId).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

describe('reports', () => {
  it('requests a report, follows it to Ready and exports rows as CSV', async () => {
    const account = await firstUsAccount();
    const context = await browser.newContext({
      viewport: { width: 1366, height: 900 },
      acceptDownloads: true,
    });
    const page = await context.newPage();
    await page.goto(UI + '/');
    const destination = `/reports/sp?adAccountId=${account.id}&profileId=${account.profileId}&from=${day(9)}&to=${day(3)}`;
    await page.evaluate((d) => sessionStorage.setItem('ads-business-destination', d), destination);
    await signIn(page, 'admin');
    const reports = page.getByTestId('reports-page');
    await until('the report page', () => reports.isVisible());

    // Purchased products were never ingested: nothing to browse yet.
    await choose(page, 'report-kind', 'SP · 购买商品');
    await until('the empty details', () => reports.getByText('当前范围无报告明细').isVisible());

    await reports.getByTestId('report-request').click();
    await page.getByTestId('report-submit').click();
    const status = reports.getByTestId('report-status');
    await until('the queued line', async () =>
      (await status.innerText()).startsWith('请求已入队：'),
    );
    const jobId = (await status.innerText()).replace('请求已入队：', '').trim();
    const row = reports.getByTestId(`report-task-${jobId}`);
    await until(
      'the task is ready',
      async () => (await row.getByTestId('report-task-chip').innerText()) === '就绪',
      30_000,
    );

    await reports.getByRole('tab', { name: '报表明细' }).click();
    await until(
      'rows of the new report',
      async () => (await reports.getByTestId('report-table').locator('tbody tr').count()) > 1,
    );

    // One row per campaign, exported: the Chinese name with its comma and quotes stays one cell.
    await choose(page, 'report-kind', 'SP · 活动日报');
    await choose(page, 'report-granularity', '汇总');
    await until('campaign totals', () =>
      reports.getByText('新品推广, "旗舰" 系列 - Exact').isVisible(),
    );
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      reports.getByTestId('report-export').click(),
    ]);
    expect(download.suggestedFilename()).toBe(`sp_campaigns-${day(9)}-${day(3)}.csv`);
    const text = await readFile((await download.path())!, 'utf8');
    expect(text.charCodeAt(0)).toBe(0xfeff);
    const lines = text.slice(1).split('\r\n');
    expect(lines[0]).toBe(
      '"date","reportKind","dimension","impressions","clicks","spend","sales","orders","acos"',
    );
    const chinese = lines.find((l) => l.includes('新品推广'));
    expect(chinese).toMatch(
      /^"[\d-]+","sp_campaigns","新品推广, ""旗舰"" 系列 - Exact","\d+","\d+","[\d.]+",/,
    );
    await context.close();
  });
});
