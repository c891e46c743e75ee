// Snapshots in Chromium against the local server: a snapshot taken in the page, a budget changed
// afterwards and restored field-wise; and a restore of several objects' fields where a colleague
// changed one bid after the preview, which is skipped alone while the rest is restored.
import type { Server } from 'node:http';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../support/browser';
import { LocalServer, until } from '../support/server';
import { buildHarness, serveUi } from './frameSupport';
import {
  activePanel,
  api,
  firstUsAccount,
  openTab,
  signInEnglish,
  type ApiCampaign,
} from './campaignsSupport';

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

interface ApiSnapshot {
  id: string;
  snapshotName: string;
  relatedCampaignId: string | null;
}
interface ApiKeyword {
  id: string;
  bid: number | null;
}

async function signedIn(): Promise<{ page: Page; account: string }> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  contexts.push(context);
  const page = await context.newPage();
  await signInEnglish(page, 'admin');
  const account = await firstUsAccount(page);
  await openTab(page, `/snapshots?adAccountId=${account}`);
  return { page, account };
}

const dialog = (page: Page) => page.getByTestId('restore-dialog');
const resultLines = (page: Page) => dialog(page).getByTestId('restore-result-line');

async function openRestore(page: Page, name: string): Promise<void> {
  const row = activePanel(page).getByTestId('snapshot-row').filter({ hasText: name });
  await row.getByRole('button', { name: 'Compare and restore' }).click();
  await dialog(page).getByRole('table', { name: 'Restore differences' }).waitFor();
}

async function confirmRestore(page: Page): Promise<void> {
  await dialog(page)
    .getByRole('checkbox', { name: /I have checked the account/ })
    .check();
  await dialog(page).getByRole('button', { name: 'Confirm restore' }).click();
  await dialog(page).getByTestId('restore-result').waitFor();
}

describe('snapshots', () => {
  it('takes a snapshot, and restores a budget changed since', async () => {
    const { page, account } = await signedIn();
    const campaigns = await api<ApiCampaign[]>(
      page,
      `/ads/campaigns?accountId=${account}&state=enabled`,
    );
    const target = campaigns[5];
    const before = target.budgetAmount!;

    await activePanel(page).getByRole('button', { name: 'Create snapshot' }).click();
    const create = page.getByRole('dialog', { name: 'Create configuration snapshot' });
    await create.getByLabel('Snapshot name').fill('Before the test change');
    await create.getByLabel('Campaign', { exact: true }).fill(target.campaignName);
    await page.getByRole('option', { name: target.campaignName, exact: true }).click();
    await create.getByRole('button', { name: 'Save snapshot' }).click();
    await activePanel(page).getByText('Configuration snapshot saved').waitFor();
    await activePanel(page)
      .getByTestId('snapshot-row')
      .filter({ hasText: 'Before the test change' })
      .waitFor();

    await api(page, `/ads/campaigns/${target.id}`, {
      method: 'PATCH',
      body: { budgetAmount: before + 7 },
    });
    await openRestore(page, 'Before the test change');
    const budget = dialog(page).getByRole('checkbox', {
      name: 'Restore field Budget',
      exact: true,
    });
    await budget.check();
    // Unchanged rows cannot be chosen.
    await dialog(page).getByRole('switch', { name: 'Show unchanged fields' }).check();
    expect(
      await dialog(page)
        .getByRole('checkbox', { name: 'Restore field Campaign name', exact: true })
        .isDisabled(),
    ).toBe(true);
    await confirmRestore(page);
    expect(await resultLines(page).count()).toBe(1);
    expect(await resultLines(page).first().textContent()).toContain('Confirmed by platform');
    // A result freezes the choice until "preview again".
    expect(await budget.isDisabled()).toBe(true);
    const after = await api<ApiCampaign[]>(page, `/ads/campaigns?accountId=${account}`);
    expect(after.find((c) => c.id === target.id)?.budgetAmount).toBe(before);
    await dialog(page).getByRole('button', { name: 'Preview again' }).click();
    await until(
      'the budget reads unchanged',
      async () => (await budget.isDisabled()) && (await resultLines(page).count()) === 0,
    );
  });

  it('skips a bid a colleague changed after the preview and restores the rest', async () => {
    const { page, account } = await signedIn();
    const name = 'Before the autumn bid push';
    await openRestore(page, name);
    const boxes = dialog(page).getByRole('checkbox', { name: /^Restore field / });
    await until('changed rows', async () => (await boxes.count()) >= 5);
    const enabled = [];
    for (let i = 0; i < (await boxes.count()); ++i)
      if (await boxes.nth(i).isEnabled()) enabled.push(boxes.nth(i));
    expect(enabled.length).toBe(5); // budget, a default bid, three keyword bids
    for (const box of enabled) await box.check();

    // A colleague changes one of the chosen keyword bids meanwhile.
    const snapshots = await api<ApiSnapshot[]>(page, `/ads/snapshots?accountId=${account}`);
    const snap = snapshots.find((s) => s.snapshotName === name)!;
    const preview = await api<{
      entities: {
        entityKind: string;
        entityId: string;
        rows: { field: string; changed: boolean }[];
      }[];
    }>(page, `/ads/snapshots/${snap.id}/preview`);
    const keyword = preview.entities.find(
      (e) => e.entityKind === 'keyword' && e.rows.some((r) => r.field === 'bid' && r.changed),
    )!;
    await api(page, `/ads/keywords/${keyword.entityId}`, { method: 'PATCH', body: { bid: 4.44 } });

    await confirmRestore(page);
    const texts = await resultLines(page).allTextContents();
    expect(texts).toHaveLength(5);
    expect(texts.filter((t) => t.includes('Skipped: changed since the preview'))).toHaveLength(1);
    expect(texts.filter((t) => t.includes('Confirmed by platform'))).toHaveLength(4);
    const kw = await api<ApiKeyword[]>(page, `/ads/keywords?accountId=${account}`);
    expect(kw.find((k) => k.id === keyword.entityId)?.bid).toBe(4.44);

    await dialog(page).getByRole('button', { name: 'Close' }).click();
    await activePanel(page).getByRole('tab', { name: 'Restore history' }).click();
    const latest = activePanel(page).getByTestId('history-row').first();
    await latest.waitFor();
    expect(await latest.innerText()).toContain('Acknowledged');
    expect(await latest.innerText()).toContain('1 skipped');
  });
});
