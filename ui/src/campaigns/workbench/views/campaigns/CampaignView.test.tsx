import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import {
  API,
  MANAGER,
  mountPage,
  signInWith,
  standIn,
  VIEWER,
  WhenReady,
} from '../../../testHarness';
import CampaignView from './index';

configure({ asyncUtilTimeout: 5000 });

const campaign = (id: string, name: string, status: string, extra: object = {}) => ({
  id,
  campaignName: name,
  status,
  budgetAmount: 20,
  updatedAt: `v-${id}`,
  campaignType: 'sponsoredProducts',
  adAccountId: '7',
  metrics: {
    impressions: 12000,
    clicks: 300,
    ctr: 0.025,
    spend: 150.5,
    sales: 600,
    acos: 0.2508,
    roas: 3.99,
  },
  ...extra,
});

let rows = [
  campaign('1', 'Alpha', 'enabled'),
  campaign('2', 'Beta', 'paused', { unconfirmedChange: { changeId: 'c1', action: 'pause' } }),
  campaign('3', 'Gamma', 'archived', { budgetAmount: null }),
];

const { server, requests } = standIn(
  http.get(`${API}/ads/campaigns`, ({ request }) => {
    const state = new URL(request.url).searchParams.get('state');
    return HttpResponse.json(state ? rows.filter((r) => r.status === state) : rows);
  }),
  http.patch(`${API}/ads/campaigns/:id`, () =>
    HttpResponse.json({ pushedFields: ['budgetAmount'] }),
  ),
  http.post(`${API}/ads/campaigns/bulk`, async ({ request }) => {
    const body = (await request.json()) as { ids: string[] };
    return HttpResponse.json({
      updated: 1,
      failed: 1,
      skipped: 0,
      items: body.ids.map((id, i) =>
        i === 0
          ? { id, status: 'succeeded', platformConfirmed: true }
          : {
              id,
              status: 'unknown',
              platformConfirmed: false,
              error: 'Amazon did not answer in time',
            },
      ),
    });
  }),
  http.post(`${API}/ads/campaigns/reconcile`, async ({ request }) => {
    const body = (await request.json()) as { ids: string[] };
    return HttpResponse.json({
      items: body.ids.map((id) => ({
        id,
        status: 'succeeded',
        platformConfirmed: true,
        reconcileResult: 'reconciled_match',
      })),
    });
  }),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => {
  server.resetHandlers();
  requests.length = 0;
});
afterAll(() => server.close());

const mount = (account = '7') =>
  mountPage(
    `/sp?adAccountId=${account}&from=2024-05-01&to=2024-05-07`,
    '/sp',
    <WhenReady>
      <CampaignView adType="sp" />
    </WhenReady>,
  );
const row = (name: string) => screen.getByText(name).closest('tr')!;
const sent = (method: string, path: string) =>
  requests.filter((r) => r.method === method && r.path === path);

describe('campaign view', { timeout: 30_000 }, () => {
  it('lists the scope with figures, chips and per-state controls', async () => {
    signInWith(MANAGER);
    mount();
    await screen.findByText('Alpha');
    const list = sent('GET', '/ads/campaigns')[0].query;
    expect(Object.fromEntries(list)).toEqual({
      campaignType: 'sponsoredProducts',
      accountId: '7',
      attributionWindow: '7d',
      from: '2024-05-01',
      to: '2024-05-07',
    });
    const alpha = within(row('Alpha'));
    expect(alpha.getByText('20.00 USD')).toBeInTheDocument();
    expect(alpha.getByText('$150.50')).toBeInTheDocument();
    expect(alpha.getByText('2.50%')).toBeInTheDocument();
    expect(alpha.getByText('25.1%')).toBeInTheDocument();
    expect(alpha.getByText('3.99x')).toBeInTheDocument();
    expect(alpha.getByRole('link', { name: 'Alpha' })).toHaveAttribute(
      'href',
      '/sp/campaigns/1?adAccountId=7&from=2024-05-01&to=2024-05-07',
    );
    expect(alpha.getByRole('button', { name: 'Pause campaign' })).toBeEnabled();
    expect(within(row('Beta')).getByRole('button', { name: 'Resume campaign' })).toBeEnabled();
    expect(within(row('Beta')).getByText('Unconfirmed')).toBeInTheDocument();

    const gamma = within(row('Gamma'));
    expect(gamma.queryByRole('button', { name: /campaign/ })).toBeNull();
    expect(gamma.getAllByText('Archived').length).toBeGreaterThan(0);
    expect(gamma.getByText('-')).not.toHaveAttribute('role', 'button');
    expect(screen.getByRole('button', { name: 'Sync from Amazon' })).toBeInTheDocument();
  });

  it('sends only a valid inline budget', async () => {
    signInWith(MANAGER);
    mount();
    const cell = await within(await waitFor(() => row('Alpha'))).findByText('20.00 USD');
    await userEvent.click(cell);
    const input = within(row('Alpha')).getByRole('spinbutton');
    await userEvent.clear(input);
    await userEvent.type(input, '1e3{Enter}');
    await screen.findByText(/at most 2 decimals/);
    expect(sent('PATCH', '/ads/campaigns/1')).toHaveLength(0);

    await userEvent.clear(input);
    await userEvent.type(input, '12.50{Enter}');
    await waitFor(() => expect(sent('PATCH', '/ads/campaigns/1')).toHaveLength(1));
    expect(sent('PATCH', '/ads/campaigns/1')[0].body).toEqual({ budgetAmount: 12.5 });
  });

  it('archives only after a confirmation that counts rows hidden by the search', async () => {
    signInWith(MANAGER);
    mount();
    await screen.findByText('Alpha');
    await userEvent.click(screen.getByRole('checkbox', { name: 'All' }));
    await userEvent.type(screen.getByRole('textbox', { name: 'Search' }), 'Alpha');
    await userEvent.click(screen.getByRole('button', { name: 'Archive' }));
    const dialog = await screen.findByRole('dialog', { name: 'Archive 3 campaigns?' });
    expect(sent('POST', '/ads/campaigns/bulk')).toHaveLength(0);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Archive 3 campaigns' }));

    await waitFor(() => expect(sent('POST', '/ads/campaigns/bulk')).toHaveLength(1));
    expect(sent('POST', '/ads/campaigns/bulk')[0].body).toEqual({
      ids: ['1', '2', '3'],
      action: 'archive',
      payload: { expectedVersions: { 1: 'v-1', 2: 'v-2', 3: 'v-3' } },
    });
    const result = await screen.findByRole('dialog', { name: 'Results by item' });
    expect(within(result).getByText('Platform confirmed: 1')).toBeInTheDocument();
    expect(
      within(result).getByText('Unknown result; verify before retrying: 2'),
    ).toBeInTheDocument();
    const beta = within(result).getByText('Beta').closest('[role=listitem]') as HTMLElement;
    expect(within(beta).getByText('Amazon did not answer in time')).toBeInTheDocument();

    // Checking one item reads Amazon for that item only and updates the dialog in place.
    await userEvent.click(within(beta).getByRole('button', { name: 'Check again' }));
    await waitFor(() => expect(beta).toHaveAttribute('data-outcome', 'confirmed'));
    expect(sent('POST', '/ads/campaigns/reconcile')[0].body).toEqual({
      ids: ['2'],
      confirmed: true,
    });
    expect(sent('POST', '/ads/campaigns/bulk')).toHaveLength(1);
    expect(within(result).getByText('Platform confirmed: 2')).toBeInTheDocument();

    await userEvent.click(within(result).getByRole('radio', { name: /Needs attention/ }));
    expect(within(result).queryByText('Alpha')).toBeNull();
    expect(within(result).getByText('Gamma')).toBeInTheDocument();
  });

  it('re-budgets through the dialog with each row version', async () => {
    signInWith(MANAGER);
    mount();
    await screen.findByText('Alpha');
    await userEvent.click(within(row('Alpha')).getByRole('checkbox'));
    await userEvent.click(within(row('Beta')).getByRole('checkbox'));
    await userEvent.click(screen.getByRole('button', { name: 'Update Bid' }));
    const dialog = await screen.findByRole('dialog', { name: 'Adjust campaign daily budget' });
    const confirm = within(dialog).getByRole('button', { name: 'Confirm budget changes' });
    const amount = within(dialog).getByLabelText('New daily budget (account currency)');
    for (const bad of ['0', '10.505', '1e3']) {
      await userEvent.clear(amount);
      await userEvent.type(amount, bad);
      expect(confirm).toBeDisabled();
    }
    await userEvent.clear(amount);
    await userEvent.type(amount, '10.50');
    expect(within(dialog).getAllByText('20.00 USD → 10.50 USD')).toHaveLength(2);
    await userEvent.click(confirm);
    const result = await screen.findByRole('dialog', { name: 'Results by item' });
    expect(sent('POST', '/ads/campaigns/bulk')[0].body).toEqual({
      ids: ['1', '2'],
      action: 'updateBudget',
      payload: { expectedVersions: { 1: 'v-1', 2: 'v-2' }, budget: 10.5 },
    });
    expect(screen.queryByRole('dialog', { name: 'Adjust campaign daily budget' })).toBeNull();
    expect(within(result).getByText('Alpha')).toBeInTheDocument();
  });

  it('checks an unconfirmed change from its chip without resending it', async () => {
    signInWith(MANAGER);
    mount();
    await screen.findByText('Alpha');
    const lists = sent('GET', '/ads/campaigns').length;
    await userEvent.click(
      within(row('Beta')).getByRole('button', { name: 'Check the unconfirmed change of Beta' }),
    );
    expect(await screen.findByText('Beta: Amazon has the change')).toBeInTheDocument();
    expect(sent('POST', '/ads/campaigns/reconcile')[0].body).toEqual({
      ids: ['2'],
      confirmed: true,
    });
    expect(sent('POST', '/ads/campaigns/bulk')).toHaveLength(0);
    expect(sent('PATCH', '/ads/campaigns/2')).toHaveLength(0);
    await waitFor(() => expect(sent('GET', '/ads/campaigns').length).toBeGreaterThan(lists));
  });

  it('lets a viewer look but not change', async () => {
    signInWith(VIEWER);
    mount();
    await screen.findByText('Alpha');
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Sync from Amazon' })).toBeNull();
    expect(within(row('Alpha')).getByRole('button', { name: 'Pause campaign' })).toBeDisabled();
    expect(within(row('Alpha')).getByText('20.00 USD')).not.toHaveAttribute('role', 'button');
    expect(within(row('Beta')).getByText('Unconfirmed').closest('button')).toBeNull();
  });

  it('writes money in the account currency', async () => {
    signInWith(VIEWER);
    rows = [campaign('9', 'Euro', 'enabled', { adAccountId: '8' })];
    mount('8');
    await screen.findByText('Euro');
    expect(within(row('Euro')).getByText('20.00 EUR')).toBeInTheDocument();
    expect(within(row('Euro')).getByText('€150.50')).toBeInTheDocument();
  });
});
