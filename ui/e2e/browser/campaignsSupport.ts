// Peers of the campaign pages' browser tests and benchmark: sign-in in English, opening a tab at a
// path, the server's fault switches, and direct API calls with the page's session.
import type { Page } from 'playwright-core';
import { API, until } from '../support/server';
import { accessToken, signIn, UI } from './frameSupport';

export interface ApiAccount {
  id: string | number;
  currencyCode?: string | null;
  marketplaceId?: string | null;
  accountName?: string | null;
}

export interface ApiCampaign {
  id: string;
  campaignName: string;
  status: string;
  budgetAmount?: number | null;
  updatedAt: string;
  adAccountId: string;
  unconfirmedChange?: unknown;
  metrics?: { spend?: number; sales?: number };
}

/** Signs in with the English texts. */
export async function signInEnglish(page: Page, username: string): Promise<void> {
  await page.addInitScript(() => localStorage.setItem('talvex_ads_lang', 'en-US'));
  await signIn(page, username);
}

export async function api<T>(
  page: Page,
  path: string,
  init: { method?: string; body?: unknown } = {},
): Promise<T> {
  const token = await accessToken(page);
  const r = await fetch(`${API}${path}`, {
    method: init.method ?? 'GET',
    headers: {
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
      'X-Enterprise-Id': await page.evaluate(() => {
        const raw = sessionStorage.getItem('talvex_tokens');
        return raw ? String((JSON.parse(raw) as { orgId?: string }).orgId ?? '') : '';
      }),
    },
    ...(init.body === undefined ? {} : { body: JSON.stringify(init.body) }),
  });
  if (!r.ok) throw new Error(`${init.method ?? 'GET'} ${path}: ${r.status} ${await r.text()}`);
  return (r.status === 204 ? undefined : await r.json()) as T;
}

/** The first ad account in US dollars: the demo's main shop. */
export async function firstUsAccount(page: Page): Promise<string> {
  const answer = await api<ApiAccount[] | { data: ApiAccount[] }>(page, '/ads/accounts');
  const accounts = Array.isArray(answer) ? answer : answer.data;
  const us = accounts.find((a) => a.currencyCode === 'USD');
  if (!us) throw new Error('no USD account in the demo data');
  return String(us.id);
}

/** Opens a path as the active workspace tab, the way a stored destination opens after sign-in. */
export async function openTab(page: Page, path: string): Promise<void> {
  await page.evaluate((p) => sessionStorage.setItem('ads-business-destination', p), path);
  await page.reload();
  await until(
    'the tab at ' + path,
    async () =>
      (await page
        .locator('[role="tabpanel"][data-active="true"]')
        .getAttribute('data-tab-path')
        .catch(() => null)) === path,
  );
}

/** The active tab's panel. */
export const activePanel = (page: Page) => page.locator('[role="tabpanel"][data-active="true"]');

/** Switches the platform simulation's outcomes (test hooks); `{}` resets. */
export async function setFaults(settings: object): Promise<void> {
  const r = await fetch(`${API}/test-hooks/faults`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(settings),
  });
  if (!r.ok) throw new Error(`faults: ${r.status} ${await r.text()}`);
}

export { UI };
