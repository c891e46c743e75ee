// Search terms in Chromium against the local server: harvest a converting term into a keyword of
// its own ad group and find it in the ad group's keyword list, harvest it again ("already exists"),
// and harvest a term that spent without orders into a negative.
import type { Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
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

interface Term {
  searchTerm: string;
  campaignId: string;
  adGroupId: string;
  spend: number;
  orders: number | null;
}

const day = (daysAgo: number) =>
  new Date(Date.now() - daysAgo * 86_400_000).toISOString().slice(0, 10);
const FROM = day(9);
const TO = day(3);

async function api<T>(token: string, path: string): Promise<T> {
  const r = await fetch(`${API}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return (await r.json()) as T;
}

async function login(): Promise<string> {
  const r = await fetch(`${API}/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      companyName: DEMO.company,
      username: DEMO.admin,
      password: DEMO_PASSWORD,
      productId: 'ads',
    }),
  });
  return ((await r.json()) as { access_token: string }).access_token;
}

// A converting and a wasteful term, each shown once, from enabled manual SP campaigns.
async function pickTerms(token: string, account: string) {
  const campaigns = await api<{ id: string; targetingType: string; status: string }[]>(
    token,
    `/ads/campaigns?accountId=${account}&campaignType=sponsoredProducts`,
  );
  const manual = new Set(
    campaigns
      .filter((c) => c.targetingType === 'manual' && c.status === 'enabled')
      .map((c) => c.id),
  );
  const groups = await api<{ id: string; state: string }[]>(
    token,
    `/ads/ad-groups?accountId=${account}`,
  );
  const liveGroups = new Set(groups.filter((g) => g.state === 'enabled').map((g) => String(g.id)));
  const rows = await api<Term[]>(
    token,
    `/ads/reports/search-terms?accountId=${account}&from=${FROM}&to=${TO}&attributionWindow=14d`,
  );
  // The page's search keeps every row containing the text: the term must match one row alone.
  const alone = (term: string) =>
    rows.filter((r) => r.searchTerm.toLowerCase().includes(term.toLowerCase())).length === 1;
  const usable = rows.filter(
    (r) => manual.has(r.campaignId) && liveGroups.has(r.adGroupId) && alone(r.searchTerm),
  );
  const converting = usable.find((r) => (r.orders ?? 0) > 0)!;
  const wasteful = usable.find((r) => r.spend > 0 && r.orders === 0)!;
  expect(converting && wasteful).toBeTruthy();
  return { converting, wasteful };
}

async function harvest(view: Locator, page: Page, term: string, button: string) {
  const search = view.getByTestId('search-terms-search');
  await search.fill(term);
  await until(
    'the term alone',
    async () => (await view.getByTestId('search-term-row').count()) === 1,
    30_000,
  );
  await view.getByTestId('search-term-row').getByRole('button', { name: button }).click();
  const dialog = page.getByTestId('harvest-dialog');
  await until('the preset ad group', () => dialog.getByText(term).isVisible());
  const confirm = dialog.getByTestId('harvest-confirm');
  const submit = dialog.getByTestId('harvest-submit');
  // The destination's ad groups load before the batch may be sent.
  await until('a sendable batch', async () => {
    if (!(await confirm.isChecked())) await confirm.check();
    return submit.isEnabled();
  });
  await submit.click();
  const line = dialog.getByTestId('harvest-term');
  await until(
    'the term result',
    async () => ((await line.getAttribute('data-result')) ?? '') !== '',
  );
  const result = await line.innerText();
  await dialog.getByRole('button', { name: '关闭' }).click();
  await until('the dialog closed', async () => !(await dialog.isVisible()));
  return result;
}

describe('search terms', () => {
  it('harvests a converting term into a keyword and a wasteful one into a negative', async () => {
    const token = await login();
    const accounts = await api<{ id: string; currencyCode: string; profileId?: string }[]>(
      token,
      '/ads/accounts',
    );
    const account = accounts.find((a) => a.currencyCode === 'USD' && a.profileId)!;
    const { converting, wasteful } = await pickTerms(token, account.id);

    const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await context.newPage();
    await page.goto(UI + '/');
    const destination = `/search-terms?adAccountId=${account.id}&profileId=${account.profileId}&from=${FROM}&to=${TO}`;
    await page.evaluate((d) => sessionStorage.setItem('ads-business-destination', d), destination);
    await signIn(page, 'admin');
    const view = page.getByTestId('search-terms');
    await until(
      'the search terms',
      async () => (await view.getByTestId('search-term-row').count()) > 0,
    );

    expect(await harvest(view, page, converting.searchTerm, '加入投放')).toContain('成功');
    const keywords = await api<{ keywordText: string; isNegative: boolean; state: string }[]>(
      token,
      `/ads/keywords?accountId=${account.id}&adGroupId=${converting.adGroupId}`,
    );
    expect(
      keywords.filter((k) => k.keywordText === converting.searchTerm && !k.isNegative),
    ).toHaveLength(1);
    expect(await harvest(view, page, converting.searchTerm, '加入投放')).toContain('已存在，跳过');

    expect(await harvest(view, page, wasteful.searchTerm, '加入否定')).toContain('成功');
    const negatives = await api<{ keywordText: string; isNegative: boolean; matchType: string }[]>(
      token,
      `/ads/keywords?accountId=${account.id}&adGroupId=${wasteful.adGroupId}&isNegative=true`,
    );
    expect(negatives.find((k) => k.keywordText === wasteful.searchTerm)?.matchType).toBe(
      'exact_negative',
    );
    await context.close();
  });
});
