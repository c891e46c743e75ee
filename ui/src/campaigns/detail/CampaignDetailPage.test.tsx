import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { API, MANAGER, mountPage, signInWith, standIn, VIEWER } from '../testHarness';
import CampaignDetailPage from './CampaignDetailPage';

configure({ asyncUtilTimeout: 5000 });

let record: Record<string, unknown> | null;
let pushedFields: string[] = [];
const base = {
  id: '42',
  campaignName: 'Spring Launch',
  status: 'enabled',
  budgetAmount: 25,
  updatedAt: 'v1',
  campaignType: 'sponsoredBrands',
  adAccountId: '7',
  metrics: {
    spend: 12.5,
    sales: 50,
    orders: 3,
    impressions: 1000,
    clicks: 0,
    ctr: 0,
    acos: 0.25,
    roas: 4,
  },
};

const { server, requests } = standIn(
  http.get(`${API}/ads/campaigns/:id`, () => HttpResponse.json(record)),
  http.get(`${API}/ads/campaigns/:id/chart`, () =>
    HttpResponse.json([{ date: '2024-05-01', spend: 12.5, sales: 50 }]),
  ),
  http.patch(`${API}/ads/campaigns/:id`, () => HttpResponse.json({ pushedFields })),
  http.get(`${API}/ads/ad-groups`, () =>
    HttpResponse.json([
      { id: 'g1', name: 'Exact group', defaultBid: 0.75, state: 'enabled', amazonAdGroupId: 'A1' },
      { id: 'g2', name: 'Broad group', defaultBid: 0.5, state: 'paused', amazonAdGroupId: 'A2' },
    ]),
  ),
  http.get(`${API}/ads/reports`, () =>
    HttpResponse.json([
      { dimension: 'g1', spend: 10, sales: 40 },
      { dimension: 'A2', spend: 2.5, sales: 0 },
    ]),
  ),
  http.get(`${API}/ads/keywords`, () =>
    HttpResponse.json([
      {
        adGroupId: 'g1',
        campaignId: '42',
        state: 'enabled',
        keywordText: 'shoes',
        isNegative: false,
      },
      { adGroupId: 'g1', campaignId: '42', state: 'archived', keywordText: 'old' },
    ]),
  ),
  http.get(`${API}/ads/product-targets`, () =>
    HttpResponse.json([
      { adGroupId: 'g2', state: 'enabled', targetKind: 'asin', targetValue: 'B0' },
    ]),
  ),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => {
  server.resetHandlers();
  requests.length = 0;
});
afterAll(() => server.close());

const mount = (type = 'sb') =>
  mountPage(
    `/${type}/campaigns/42?adAccountId=7&from=2024-05-01&to=2024-05-07`,
    `/${type}/campaigns/:id`,
    <CampaignDetailPage adType={type as 'sb'} />,
  );
const sent = (path: string) => requests.filter((r) => r.path === path);

describe('campaign detail', { timeout: 30_000 }, () => {
  it.each([
    ['a campaign of another account', { ...base, adAccountId: '8' }, /could not be loaded/],
    ['nothing', null, /Campaign not found/],
  ])('refuses %s', async (_, answer, text) => {
    signInWith(MANAGER);
    record = answer;
    mount();
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText('Spring Launch')).toBeNull();
    expect(screen.getByRole('button', { name: 'Back to campaigns' })).toBeInTheDocument();
  });

  it('shows the figures and groups of an SB campaign', async () => {
    signInWith(MANAGER);
    record = base;
    mount('sb');
    expect(await screen.findByRole('heading', { name: 'Spring Launch' })).toBeInTheDocument();
    expect(screen.getByText('$25.00')).toBeInTheDocument();
    expect(screen.getByText('$12.50', { selector: '.ads-metric-value' })).toBeInTheDocument();
    expect(screen.getByText('—', { selector: '[data-metric=cpc]' })).toBeInTheDocument();
    // SB figures exist only for the 14-day window.
    expect(sent('/ads/campaigns/42')[0].query.get('attributionWindow')).toBe('14d');

    const g1 = (await screen.findByText('Exact group')).closest('tr')!;
    await waitFor(() => expect(within(g1).getByText('10.00 USD')).toBeInTheDocument());
    expect(within(g1).getByText('25.00%')).toBeInTheDocument();
    await waitFor(() => expect(g1.querySelector('[data-col=targetCount]')).toHaveTextContent('1'));
    const g2 = screen.getByText('Broad group').closest('tr')!;
    expect(within(g2).getByText('2.50 USD')).toBeInTheDocument();
    expect(g2.querySelector('[data-col=acos]')).toHaveTextContent('—');
    const report = sent('/ads/reports')[0].query;
    expect(report.get('reportKind')).toBe('sb_adgroups');
    expect(report.get('limit')).toBe('1000');
    expect(report.get('offset')).toBe('0');
    expect(sent('/ads/keywords')).toHaveLength(1);
  });

  it('edits with a valid budget and says when only the local draft changed', async () => {
    signInWith(MANAGER);
    record = base;
    pushedFields = [];
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Edit' }));
    const dialog = await screen.findByRole('dialog', { name: 'Edit campaign' });
    const budget = within(dialog).getByLabelText('Daily budget');
    await userEvent.clear(budget);
    expect(within(dialog).getByRole('button', { name: 'Save' })).toBeDisabled();
    await userEvent.type(budget, '30');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Only the local draft was updated')).toBeInTheDocument();
    expect(sent('/ads/campaigns/42').find((r) => r.method === 'PATCH')?.body).toEqual({
      campaignName: 'Spring Launch',
      budgetAmount: 30,
    });
  });

  it('reads SD groups without keywords and offers no keyword sub-tab', async () => {
    signInWith(MANAGER);
    record = { ...base, campaignType: 'sponsoredDisplay' };
    mount('sd');
    await screen.findByText('Exact group');
    await waitFor(() => expect(sent('/ads/product-targets')).toHaveLength(1));
    expect(sent('/ads/keywords')).toHaveLength(0);
    expect(sent('/ads/reports')[0].query.get('reportKind')).toBe('sd_adgroups');
    await userEvent.click(screen.getByRole('tab', { name: 'Targets' }));
    expect(await screen.findByText('B0')).toBeInTheDocument();
    expect(screen.queryByRole('radio', { name: 'Keyword' })).toBeNull();
  });

  it('lets a viewer look but not change', async () => {
    signInWith(VIEWER);
    record = { ...base, status: 'paused' };
    mount();
    await screen.findByRole('heading', { name: 'Spring Launch' });
    expect(screen.getByRole('button', { name: 'Edit' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Resume' })).toBeDisabled();
  });
});
