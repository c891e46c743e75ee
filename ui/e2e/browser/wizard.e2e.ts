// The campaign creation wizard in Chromium against the local server: an SP keyword campaign and an
// SB product collection campaign from draft through preview and approval to paused campaigns on
// their pages, and the seeded job whose campaign step is unclear, verified with the id Amazon's
// side shows.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { API, until } from '../support/server';
import { campaignSuite } from './campaignSuite';
import { activePanel, api, firstUsAccount, openTab, signInEnglish } from './campaignsSupport';

const suite = campaignSuite();

async function signedIn(): Promise<{ page: Page; account: string }> {
  const page = await suite.newPage();
  await signInEnglish(page, 'admin');
  return { page, account: await firstUsAccount(page) };
}

async function choose(page: Page, label: string, option: string): Promise<void> {
  await activePanel(page).getByRole('combobox', { name: label, exact: true }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

const jobStatus = (page: Page) =>
  activePanel(page)
    .getByTestId('creation-job-status')
    .getAttribute('data-status')
    .catch(() => null);

interface Job {
  id: string;
  status: string;
  input: { name: string };
}

describe('campaign creation wizard', () => {
  it('creates an SP keyword campaign that is found paused on the SP page', async () => {
    const { page, account } = await signedIn();
    const products = await api<{ items: { sku: string; selectable: boolean }[] }>(
      page,
      `/ads/creation-jobs/products?accountId=${account}&page=1`,
    );
    const sku = products.items.find((p) => p.selectable)?.sku ?? '';
    await openTab(page, `/campaigns/new?adAccountId=${account}&creationType=sponsoredProducts`);
    const panel = activePanel(page);
    const name = `Wizard e2e ${Date.now()}`;
    await panel.getByRole('textbox', { name: 'Name', exact: true }).fill(name);
    await panel.getByTestId('wizard-actions').getByRole('button', { name: 'Next' }).click();
    await choose(page, 'Targeting', 'Keywords');
    await panel.getByTestId('wizard-actions').getByRole('button', { name: 'Next' }).click();
    await panel.getByRole('textbox', { name: 'Ad group name' }).fill('Wizard e2e group');
    await panel.getByText('Enter manually').click();
    await panel.getByRole('textbox', { name: 'SKUs' }).fill(sku);
    await panel
      .getByRole('textbox', { name: 'Keywords' })
      .fill('trail shoes\tBROAD\t0.75\ntrail shoes\nTrail Shoes\tbroad');
    await expect.poll(() => panel.getByText('Duplicates an earlier target').count()).toBe(1);
    await panel.getByRole('button', { name: 'Remove duplicates' }).click();
    await panel.getByTestId('wizard-actions').getByRole('button', { name: 'Next' }).click();
    await panel.getByRole('button', { name: 'Prepare preview' }).click();
    await until('the preview', async () => (await jobStatus(page)) === 'ready');
    const submit = panel.getByRole('button', { name: 'Submit to Amazon' });
    expect(await submit.isDisabled()).toBe(true);
    await panel.getByRole('checkbox', { name: /I checked the account/ }).check();
    await submit.click();
    await until('the job to succeed', async () => (await jobStatus(page)) === 'succeeded', 30_000);

    const campaigns = await api<{ campaignName?: string; name?: string; status: string }[]>(
      page,
      `/ads/campaigns?campaignType=sponsoredProducts&accountId=${account}`,
    );
    const made = campaigns.filter((c) => (c.campaignName ?? c.name) === name);
    expect(made.map((c) => c.status)).toEqual(['paused']);
    await panel.getByRole('button', { name: 'Close' }).click();
    await until('the SP page', async () =>
      (
        (await activePanel(page)
          .getAttribute('data-tab-path')
          .catch(() => '')) ?? ''
      ).startsWith('/sp'),
    );
    await activePanel(page).getByRole('textbox', { name: 'Search' }).fill(name);
    await until(
      'the new campaign in the SP list',
      async () => (await activePanel(page).getByRole('link', { name, exact: true }).count()) === 1,
    );
  });

  it('creates an SB product collection campaign that is found paused on the SB page', async () => {
    const { page, account } = await signedIn();
    const [accountRow] = (
      await api<{ id: string; profileId: string }[]>(page, '/ads/accounts')
    ).filter((a) => String(a.id) === account);
    const stores = await api<
      { brandEntityId: string | null; storePageUrl: string; state: string }[]
    >(page, `/ads/stores?accountId=${account}&profileId=${accountRow.profileId}`);
    const brands = await api<
      { brandEntityId: string; brandName: string; brandRegistryName?: string }[]
    >(page, `/ads/brands?accountId=${account}`);
    const brand = brands.find((b) => stores.some((s) => s.brandEntityId === b.brandEntityId));
    const landing = stores.find(
      (s) => s.brandEntityId === brand?.brandEntityId && s.state === 'active',
    );
    if (!brand || !landing) throw new Error('the demo has no brand with a Store');

    await openTab(page, `/campaigns/new?adAccountId=${account}&creationType=sponsoredBrands`);
    const panel = activePanel(page);
    const name = `Wizard SB e2e ${Date.now()}`;
    await panel.getByRole('textbox', { name: 'Name', exact: true }).fill(name);
    await panel.getByTestId('wizard-actions').getByRole('button', { name: 'Next' }).click();
    await panel.getByTestId('wizard-actions').getByRole('button', { name: 'Next' }).click(); // keywords, fixed bids
    await panel.getByRole('textbox', { name: 'Ad group name' }).fill('Wizard SB group');
    const next = panel.getByTestId('wizard-actions').getByRole('button', { name: 'Next' });
    await choose(page, 'Brand', brand.brandRegistryName || brand.brandName);
    await panel.getByRole('textbox', { name: 'Headline' }).fill('Rooms that feel like home');
    await choose(page, 'Brand logo', 'Brand logo');
    await choose(page, 'Custom image', 'Product hero');
    await panel.getByRole('textbox', { name: 'Store landing page' }).fill(landing.storePageUrl);
    // Three advertised products from the catalogue; a fourth cannot be ticked.
    const boxes = panel.getByTestId('catalogue-picker').getByRole('checkbox');
    await until('the catalogue', async () => (await boxes.count()) > 3);
    let ticked = 0;
    for (let i = 0; ticked < 3; i++) {
      if (await boxes.nth(i).isDisabled()) continue;
      await boxes.nth(i).check();
      ticked++;
    }
    const asins = (
      await panel.getByRole('textbox', { name: 'Advertised ASINs' }).inputValue()
    ).split('\n');
    expect(asins).toHaveLength(3);
    await until(
      'the other products to lock',
      async () => (await boxes.last().isDisabled()) === true,
    );
    await panel.getByRole('textbox', { name: 'Keywords' }).fill('linen throw pillow\tPHRASE\t1.10');
    expect(await next.isDisabled()).toBe(false);
    await next.click();

    await until(
      'the creative preview',
      async () => (await panel.getByTestId('brand-preview').count()) === 1,
    );
    expect(await panel.getByTestId('review-products').innerText()).toContain(asins[0]);
    await panel.getByRole('button', { name: 'Prepare preview' }).click();
    await until('the preview', async () => (await jobStatus(page)) === 'ready');
    await panel.getByRole('checkbox', { name: /I checked the account/ }).check();
    await panel.getByRole('button', { name: 'Submit to Amazon' }).click();
    await until('the job to succeed', async () => (await jobStatus(page)) === 'succeeded', 30_000);
    expect(await panel.getByRole('row', { name: /sbCreative/ }).innerText()).toMatch(
      /Succeeded\s+\d+/,
    );

    const campaigns = await api<{ campaignName?: string; name?: string; status: string }[]>(
      page,
      `/ads/campaigns?campaignType=sponsoredBrands&accountId=${account}`,
    );
    expect(
      campaigns.filter((c) => (c.campaignName ?? c.name) === name).map((c) => c.status),
    ).toEqual(['paused']);
    await panel.getByRole('button', { name: 'Close' }).click();
    await until('the SB page', async () =>
      (
        (await activePanel(page)
          .getAttribute('data-tab-path')
          .catch(() => '')) ?? ''
      ).startsWith('/sb'),
    );
    await activePanel(page).getByRole('textbox', { name: 'Search' }).fill(name);
    await until(
      'the new campaign in the SB list',
      async () => (await activePanel(page).getByRole('link', { name, exact: true }).count()) === 1,
    );
  });

  it('verifies an unclear step with the id Amazon shows and then runs on', async () => {
    const { page, account } = await signedIn();
    const jobs = await api<Job[]>(page, `/ads/creation-jobs?accountId=${account}`);
    const unknown = jobs.find((j) => j.status === 'unknown');
    if (!unknown) throw new Error('the demo has no unknown creation job');
    const onAmazon = (await (
      await fetch(`${API}/test-hooks/platform-entities?accountId=${account}&kind=campaign`)
    ).json()) as { platformId: string; data: { name: string } }[];
    const campaign = onAmazon.find((e) => e.data.name === unknown.input.name);
    if (!campaign) throw new Error('Amazon holds no campaign of the unknown job');

    await openTab(
      page,
      `/campaigns/new?adAccountId=${account}&creationType=sponsoredProducts&job=${unknown.id}`,
    );
    const panel = activePanel(page);
    await until('the unknown job', async () => (await jobStatus(page)) === 'unknown');
    const field = panel.getByRole('textbox', { name: /Platform ID of the created entity/ });
    const verify = panel.getByRole('button', { name: 'Read and verify platform receipt' });
    await field.fill('123456789012345678');
    await verify.click();
    await until(
      'the refusal',
      async () => (await panel.getByTestId('creation-error').count()) === 1,
    );
    expect(await jobStatus(page)).toBe('unknown');
    await field.fill(campaign.platformId);
    await verify.click();
    await until('the job to succeed', async () => (await jobStatus(page)) === 'succeeded', 30_000);
    const again = await api<Job>(page, `/ads/creation-jobs/${unknown.id}`);
    expect(again.status).toBe('succeeded');
  });
});
