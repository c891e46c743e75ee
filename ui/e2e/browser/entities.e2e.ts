// Entity lists in Chromium against the local server: a keyword added through the picker shows in
// the list; one created under an unknown outcome stays pending across a reload until a check
// finds it, once; the demo's lost requests are resumed and settled; a portfolio move skips a
// campaign moved meanwhile; a confirmed placement change shows in its history, and one against a
// stale read is refused.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { campaignSuite } from './campaignSuite';
import {
  activePanel,
  api,
  firstUsAccount,
  openTab,
  setFaults,
  signInEnglish,
} from './campaignsSupport';

const suite = campaignSuite();
// Journeys that open the keyword list (some twice) take longer than one test's default on a busy machine.
const JOURNEY_MS = 120_000;

interface Keyword {
  id: string;
  keywordText: string;
  matchType: string;
  adGroupId: string;
}
interface AdGroup {
  id: string;
  name: string;
  state: string;
}

async function signedIn(): Promise<{ page: Page; account: string }> {
  const page = await suite.newPage();
  await signInEnglish(page, 'admin');
  return { page, account: await firstUsAccount(page) };
}

const keywordsNamed = async (page: Page, account: string, text: string) =>
  (
    await api<Keyword[]>(
      page,
      `/ads/keywords?accountId=${account}&campaignType=sp&isNegative=false`,
    )
  ).filter((k) => k.keywordText === text);

async function enabledGroup(page: Page, account: string): Promise<AdGroup> {
  const groups = await api<AdGroup[]>(page, `/ads/ad-groups?accountId=${account}&campaignType=sp`);
  const group = groups.find((g) => g.state === 'enabled');
  if (!group) throw new Error('no enabled SP ad group in the demo data');
  return group;
}

/** Opens the picker dialog from the keyword list, chooses the group and types one keyword. */
async function addKeyword(page: Page, group: AdGroup, text: string): Promise<void> {
  const list = page.locator('[data-list="sp-keywords"]');
  await list.getByRole('button', { name: 'Add keywords' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add keywords' });
  await dialog.getByLabel('Ad group', { exact: true }).fill(group.name);
  await page.getByRole('option').filter({ hasText: group.name }).first().click();
  await dialog.getByRole('textbox', { name: 'Keywords' }).fill(text);
  await dialog.getByRole('textbox', { name: 'Bid' }).fill('0.45');
  await dialog.getByRole('button', { name: 'Create 1' }).click();
}

describe('entity lists', () => {
  it('adds a keyword through the picker and lists it', async () => {
    const { page, account } = await signedIn();
    await openTab(page, `/sp?adAccountId=${account}&view=targeting`);
    const group = await enabledGroup(page, account);
    await addKeyword(page, group, 'trail shoes picker');
    await page.getByRole('dialog', { name: 'Add keywords' }).waitFor({ state: 'detached' });
    const list = page.locator('[data-list="sp-keywords"]');
    await list.getByRole('textbox', { name: 'Search' }).fill('trail shoes picker');
    await list.locator('tbody tr', { hasText: 'trail shoes picker' }).first().waitFor();
    const made = await keywordsNamed(page, account, 'trail shoes picker');
    expect(made.map((k) => [k.matchType, String(k.adGroupId)])).toEqual([
      ['exact', String(group.id)],
    ]);
  }, JOURNEY_MS);

  it('keeps a keyword created under an unknown outcome pending across a reload until checked', async () => {
    const { page, account } = await signedIn();
    await openTab(page, `/sp?adAccountId=${account}&view=targeting`);
    const group = await enabledGroup(page, account);
    await setFaults({
      forced: [{ operation: 'keyword.create', outcome: 'unknown', applied: true, count: 1 }],
    });
    await addKeyword(page, group, 'trail shoes unknown');
    const panel = page.getByTestId('child-recovery');
    await panel.getByText('trail shoes unknown', { exact: false }).waitFor();

    // A reload starts the workspace afresh at the dashboard; the request waits in session storage
    // for the list to be opened again.
    await openTab(page, `/sp?adAccountId=${account}&view=targeting`);
    await panel.getByText('trail shoes unknown', { exact: false }).waitFor();
    await setFaults({});
    await panel.getByRole('button', { name: 'Check result' }).click();
    await panel.waitFor({ state: 'detached' });

    const list = page.locator('[data-list="sp-keywords"]');
    await list.getByRole('textbox', { name: 'Search' }).fill('trail shoes unknown');
    await list.locator('tbody tr', { hasText: 'trail shoes unknown' }).first().waitFor();
    expect(await list.locator('tbody tr', { hasText: 'trail shoes unknown' }).count()).toBe(1);
    expect(await keywordsNamed(page, account, 'trail shoes unknown')).toHaveLength(1);
  }, JOURNEY_MS);

  it("resumes the demo's two lost requests: one check finds its keyword once, the other frees the list", async () => {
    const page = await suite.newPage();
    await signInEnglish(page, 'admin');
    const accounts = await api<{ id: string | number }[]>(page, '/ads/accounts');
    let account = '';
    for (const a of accounts) {
      const open = await api<{ items: { requestKey: string }[] }>(
        page,
        `/ads/keywords/creation-attempts?accountId=${a.id}&cursor=`,
      );
      if (open.items.some((i) => i.requestKey === 'demo-open-applied-0001')) account = String(a.id);
    }
    expect(account).not.toBe('');
    await openTab(page, `/sp?adAccountId=${account}&view=targeting`);
    const list = page.locator('[data-list="sp-keywords"]');
    const panel = page.getByTestId('child-recovery');
    const resume = async (text: string) => {
      await list.getByText(text).locator('..').getByRole('button', { name: 'Resume' }).click();
      await panel.getByText(text, { exact: false }).waitFor();
      await panel.getByRole('button', { name: 'Check result' }).click();
      await panel.waitFor({ state: 'detached' });
    };

    await resume('waterproof trail shoes');
    await list.getByRole('textbox', { name: 'Search' }).fill('waterproof trail shoes');
    await list.locator('tbody tr', { hasText: 'waterproof trail shoes' }).first().waitFor();
    expect(await list.locator('tbody tr', { hasText: 'waterproof trail shoes' }).count()).toBe(1);
    expect(await keywordsNamed(page, account, 'waterproof trail shoes')).toHaveLength(1);

    await resume('lightweight hiking boots');
    await list.getByText('Your unresolved requests').waitFor({ state: 'detached' });
    await list.getByRole('button', { name: 'Add keywords' }).waitFor();
    expect(await keywordsNamed(page, account, 'lightweight hiking boots')).toHaveLength(0);
  }, JOURNEY_MS);

  it('moves chosen campaigns into a portfolio and skips one that moved meanwhile', async () => {
    interface Portfolio {
      id: string;
      portfolioName: string;
      state?: string;
    }
    interface Member {
      campaignId: string;
      name: string;
      type: string;
      portfolioId?: string | null;
      state: string;
    }
    const { page, account } = await signedIn();
    const members = async () =>
      (await api<{ items: Member[] }>(page, `/ads/portfolios/campaigns?accountId=${account}`)).items;
    const [target, other] = (await api<Portfolio[]>(page, `/ads/portfolios?accountId=${account}`)).filter(
      (p) => (p.state ?? 'enabled').toLowerCase() !== 'archived',
    );
    const before = await members();
    const [a, b, c] = before.filter(
      (m) =>
        m.state.toLowerCase() === 'enabled' &&
        ![target.id, other.id].includes(m.portfolioId ?? '') &&
        before.filter((x) => x.name === m.name).length === 1,
    );

    await openTab(page, `/portfolios?adAccountId=${account}`);
    const panel = activePanel(page);
    await panel.getByRole('tab', { name: 'Campaigns' }).click();
    for (const m of [a, b, c]) await panel.getByRole('checkbox', { name: m.name, exact: true }).check();
    await panel.getByRole('button', { name: 'Move (3)' }).click();
    const dialog = page.getByRole('dialog', { name: 'Move' });
    await dialog.getByText([a, b, c].map((m) => m.name).join(', ')).waitFor();
    await dialog.getByLabel('Destination', { exact: true }).click();
    await page.getByRole('option', { name: target.portfolioName, exact: true }).click();

    // Someone else moves the third campaign after the page read it.
    await api(page, '/ads/portfolios/move-campaigns', {
      method: 'POST',
      body: {
        accountId: account,
        confirmed: true,
        requestId: crypto.randomUUID().replace(/-/g, '').slice(0, 21),
        portfolioId: other.id,
        items: [{ type: c.type, campaignId: c.campaignId, expectedPortfolioId: c.portfolioId ?? null }],
      },
    });
    await dialog.getByRole('checkbox').check();
    await dialog.getByRole('button', { name: 'Submit' }).click();
    await dialog.waitFor({ state: 'detached' });
    await panel.getByRole('row').filter({ hasText: c.name }).filter({ hasText: 'Skipped' }).waitFor();

    const after = new Map((await members()).map((m) => [m.campaignId, m.portfolioId ?? null]));
    expect([a, b, c].map((m) => after.get(m.campaignId))).toEqual([target.id, target.id, other.id]);
  });

  it('changes a placement once confirmed and shows the change in its history', async () => {
    const { page, account } = await signedIn();
    const [, campaign] = await api<{ id: string; campaignName: string }[]>(
      page,
      `/ads/campaigns?campaignType=sponsoredProducts&accountId=${account}&state=enabled`,
    );
    await openTab(page, `/placements?adAccountId=${account}`);
    const panel = activePanel(page);
    await panel.getByLabel('Campaign', { exact: true }).fill(campaign.campaignName);
    await page.getByRole('option', { name: campaign.campaignName, exact: true }).click();
    await panel.locator('tr[data-placement="PLACEMENT_TOP"]').getByRole('button').click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('textbox').fill('137');
    await dialog.getByRole('checkbox').check();
    await dialog.getByRole('button', { name: 'Submit' }).click();
    await panel.getByText('Amazon confirmed the placement update').waitFor();

    await panel.getByRole('tab', { name: 'History' }).click();
    await panel.getByRole('row').filter({ hasText: '137%' }).first().waitFor();
    const after = await api<{ placements: { placement: string; percentage: number }[] }>(
      page,
      `/ads/campaigns/${campaign.id}/placements`,
    );
    expect(after.placements.find((p) => p.placement === 'PLACEMENT_TOP')?.percentage).toBe(137);
  });

  it('refuses a placement adjustment made against a stale read', async () => {
    const { page, account } = await signedIn();
    const [campaign] = await api<{ id: string; campaignName: string }[]>(
      page,
      `/ads/campaigns?campaignType=sponsoredProducts&accountId=${account}&state=enabled`,
    );
    await openTab(page, `/placements?adAccountId=${account}`);
    const panel = activePanel(page);
    await panel.getByLabel('Campaign', { exact: true }).fill(campaign.campaignName);
    await page.getByRole('option', { name: campaign.campaignName, exact: true }).click();
    const top = panel.locator('tr[data-placement="PLACEMENT_TOP"]');
    await top.getByRole('button').click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('textbox').fill('55');

    // Someone else changes the placements after the page read them.
    const read = await api<{
      expectedVersion: string;
      placements: { placement: string; percentage: number }[];
    }>(page, `/ads/campaigns/${campaign.id}/placements`);
    await api(page, `/ads/campaigns/${campaign.id}/placements`, {
      method: 'POST',
      body: {
        expectedVersion: read.expectedVersion,
        confirmed: true,
        changes: [{ placement: 'PLACEMENT_TOP', percentage: 77 }],
      },
    });

    await dialog.getByRole('checkbox').check();
    await dialog.getByRole('button', { name: 'Submit' }).click();
    await dialog
      .getByText('The placements changed since they were read', { exact: false })
      .waitFor();
    const after = await api<{ placements: { placement: string; percentage: number }[] }>(
      page,
      `/ads/campaigns/${campaign.id}/placements`,
    );
    expect(after.placements.find((p) => p.placement === 'PLACEMENT_TOP')?.percentage).toBe(77);
  });
});
