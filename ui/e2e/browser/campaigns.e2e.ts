// The campaign workbench and detail in Chromium against the local server: a bulk re-budget confirmed
// item by item, a stale item failing alone, an unknown outcome settled by "check again" without a
// resend, a list row's figures on its detail, and a viewer who can look but not change.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { until } from '../support/server';
import { campaignSuite } from './campaignSuite';
import {
  activePanel,
  api,
  firstUsAccount,
  openTab,
  setFaults,
  signInEnglish,
  type ApiCampaign,
} from './campaignsSupport';

const suite = campaignSuite();

async function signedIn(username: string): Promise<{ page: Page; account: string }> {
  const page = await suite.newPage();
  await signInEnglish(page, username);
  const account = await firstUsAccount(page);
  return { page, account };
}

const listPath = (account: string) => `/sp?adAccountId=${account}`;

async function campaigns(page: Page, account: string): Promise<ApiCampaign[]> {
  return api<ApiCampaign[]>(
    page,
    `/ads/campaigns?campaignType=sponsoredProducts&accountId=${account}&state=enabled`,
  );
}

/** Opens the SP list with the search narrowed to one name each time and selects the rows. */
async function selectByName(page: Page, names: string[]): Promise<void> {
  const panel = activePanel(page);
  const search = panel.getByRole('textbox', { name: 'Search' });
  for (const name of names) {
    await search.fill(name);
    const row = panel.locator('tr', { has: page.getByRole('link', { name, exact: true }) });
    await row.getByRole('checkbox').check();
  }
  await search.fill('');
}

async function rebudget(page: Page, names: string[], amount: string): Promise<void> {
  await selectByName(page, names);
  await activePanel(page).getByRole('button', { name: 'Update Bid' }).click();
  const dialog = page.getByRole('dialog', { name: 'Adjust campaign daily budget' });
  await dialog.getByLabel('New daily budget (account currency)').fill(amount);
  await dialog.getByRole('button', { name: 'Confirm budget changes' }).click();
}

const resultDialog = (page: Page) => page.getByRole('dialog', { name: 'Results by item' });
const resultLine = (page: Page, name: string) =>
  resultDialog(page)
    .locator('[role=listitem]')
    .filter({ has: page.getByText(name, { exact: true }) });

describe('campaign workbench', () => {
  it('re-budgets three campaigns, each confirmed by the platform', async () => {
    const { page, account } = await signedIn('admin');
    await openTab(page, listPath(account));
    const chosen = (await campaigns(page, account)).slice(0, 3);
    await rebudget(
      page,
      chosen.map((c) => c.campaignName),
      '31.25',
    );
    await resultDialog(page).waitFor();
    for (const c of chosen)
      expect(await resultLine(page, c.campaignName).getAttribute('data-outcome')).toBe('confirmed');
    expect(await resultDialog(page).getByText('Platform confirmed').count()).toBeGreaterThanOrEqual(
      3,
    );
    const after = await campaigns(page, account);
    for (const c of chosen) expect(after.find((a) => a.id === c.id)?.budgetAmount).toBe(31.25);
  });

  it('fails a stale item alone while the fresh ones proceed', async () => {
    const { page, account } = await signedIn('admin');
    await openTab(page, listPath(account));
    await activePanel(page).locator('tbody tr').first().waitFor();
    const chosen = (await campaigns(page, account)).slice(3, 6);
    // Someone else changes the first one after the list was read.
    await api(page, `/ads/campaigns/${chosen[0].id}`, {
      method: 'PATCH',
      body: { budgetAmount: 44 },
    });
    await rebudget(
      page,
      chosen.map((c) => c.campaignName),
      '12.50',
    );
    await resultDialog(page).waitFor();
    expect(await resultLine(page, chosen[0].campaignName).getAttribute('data-outcome')).toBe(
      'failed',
    );
    for (const c of chosen.slice(1))
      expect(await resultLine(page, c.campaignName).getAttribute('data-outcome')).toBe('confirmed');
    const stale = (await campaigns(page, account)).find((c) => c.id === chosen[0].id);
    expect(stale?.budgetAmount).toBe(44);
  });

  it('settles an unknown outcome with "check again" and refuses changes until then', async () => {
    const { page, account } = await signedIn('admin');
    await openTab(page, listPath(account));
    const [target] = (await campaigns(page, account)).slice(6, 7);
    await setFaults({
      forced: [{ operation: 'campaign.update', outcome: 'unknown', applied: true, count: 1 }],
    });
    await rebudget(page, [target.campaignName], '18.00');
    const line = resultLine(page, target.campaignName);
    await until(
      'the unknown item',
      async () => (await line.getAttribute('data-outcome')) === 'unknown',
    );

    // A further change of that campaign is refused while its outcome is open.
    await expect(
      api(page, `/ads/campaigns/${target.id}`, { method: 'PATCH', body: { budgetAmount: 19 } }),
    ).rejects.toThrow(/409/);

    // Were the check to send the change again, Amazon would now reject it.
    await setFaults({
      forced: [{ operation: 'campaign.update', outcome: 'rejected', applied: false, count: 5 }],
    });
    await line.getByRole('button', { name: 'Check again' }).click();
    await until(
      'the settled item',
      async () => (await line.getAttribute('data-outcome')) === 'confirmed',
    );
    expect(await line.innerText()).toContain('Amazon has the change');
    const settled = (await campaigns(page, account)).find((c) => c.id === target.id)!;
    expect(settled.budgetAmount).toBe(18);
    expect(settled.unconfirmedChange ?? null).toBeNull();
    // Settled: the campaign takes changes again.
    await setFaults({});
    await api(page, `/ads/campaigns/${target.id}`, { method: 'PATCH', body: { budgetAmount: 19 } });
  });

  it("shows a list row's figures on its detail, then edits and pauses it", async () => {
    const { page, account } = await signedIn('admin');
    await openTab(page, listPath(account));
    const panel = activePanel(page);
    await panel.getByRole('button', { name: 'Spend' }).click();
    await panel.getByRole('button', { name: 'Spend' }).click(); // descending: a row with figures
    const row = panel.locator('tbody tr').first();
    const name = await row.locator('[data-col=name] a').innerText();
    const spend = await row.locator('[data-col=spend]').innerText();
    const sales = await row.locator('[data-col=sales]').innerText();
    await row.locator('[data-col=name] a').click();

    const detail = activePanel(page);
    await detail.getByRole('heading', { name }).waitFor();
    expect(await detail.locator('[data-metric=spend] .ads-metric-value').innerText()).toBe(spend);
    expect(await detail.locator('[data-metric=sales] .ads-metric-value').innerText()).toBe(sales);

    await detail.getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit campaign' });
    await edit.getByLabel('Campaign name').fill(`${name} (edited)`);
    await edit.getByRole('button', { name: 'Save' }).click();
    await detail.getByRole('heading', { name: `${name} (edited)` }).waitFor();

    await detail.getByRole('button', { name: 'Pause' }).click();
    await until(
      'the paused status',
      // The badge shows its text in capitals: compare the text, not its rendering.
      async () => (await detail.locator('[data-chip=status]').textContent()) === 'Paused',
    );
    await detail.getByRole('button', { name: 'Resume' }).waitFor();
  });

  it('lets a viewer look but not change', async () => {
    const { page, account } = await signedIn('viewer');
    await openTab(page, listPath(account));
    const panel = activePanel(page);
    await panel.locator('tbody tr').first().waitFor();
    expect(await panel.getByRole('checkbox').count()).toBe(0);
    expect(await panel.getByRole('button', { name: 'Sync from Amazon' }).count()).toBe(0);
    const pause = panel.getByRole('button', { name: 'Pause campaign' }).first();
    expect(await pause.isDisabled()).toBe(true);
  });
});
