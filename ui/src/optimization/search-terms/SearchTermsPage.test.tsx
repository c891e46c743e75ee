import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { delay, http, HttpResponse } from 'msw';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { AdsScopeProvider } from '../../foundation/scope';
import { makeProviders, Providers } from '../../foundation/table/testRender';
import { API, MANAGER, signInWith, standIn, VIEWER } from '../../campaigns/testHarness';
import common from '../../../public/locales/en-US/common.json';
import scope from '../../../public/locales/en-US/scope.json';
import searchterm from '../../../public/locales/en-US/searchterm.json';
import SearchTermsPage from './SearchTermsPage';

configure({ asyncUtilTimeout: 5000 });

const rows = [
  {
    searchTerm: 'usb cable',
    campaignId: '1',
    adGroupId: '10',
    clicks: 9,
    spend: 4,
    orders: 2,
    acos: 0.2,
  },
  {
    searchTerm: 'usb cable ',
    campaignId: '1',
    adGroupId: '10',
    clicks: 1,
    spend: 1,
    orders: 1,
    acos: 0.1,
  },
  {
    searchTerm: 'usb hub',
    campaignId: '1',
    adGroupId: '10',
    clicks: 3,
    spend: 2,
    orders: 1,
    acos: 0.5,
  },
  {
    searchTerm: 'lost term',
    campaignId: '1',
    adGroupId: '10',
    clicks: 3,
    spend: 2,
    orders: 1,
    acos: 0.5,
  },
  {
    searchTerm: 'free look',
    campaignId: '1',
    adGroupId: '10',
    clicks: 0,
    spend: 0,
    orders: 0,
    acos: null,
  },
];
const campaigns = [
  { id: '1', campaignName: 'Cables', campaignType: 'sponsoredProducts', targetingType: 'manual' },
];

// Harvest answers by term; `inFlight` catches two terms sent at once.
let inFlight = 0;
let overlapped = false;
let gate: Promise<void> = Promise.resolve();
const { server, requests } = standIn(
  http.get(`${API}/ads/reports/search-terms`, () => HttpResponse.json(rows)),
  http.get(`${API}/ads/campaigns`, () => HttpResponse.json(campaigns)),
  http.get(`${API}/ads/ad-groups`, () =>
    HttpResponse.json([{ id: '10', name: 'Cables exact', state: 'enabled' }]),
  ),
  http.post(`${API}/ads/keywords/search-term-harvest`, async ({ request }) => {
    const body = (await request.json()) as { searchTerm: string };
    overlapped ||= inFlight > 0;
    inFlight += 1;
    await delay(5);
    await gate;
    inFlight -= 1;
    if (body.searchTerm === 'usb hub') return HttpResponse.json({ harvested: false });
    if (body.searchTerm === 'lost term')
      return HttpResponse.json({ status: 'unknown', message: 'answer lost' }, { status: 409 });
    return HttpResponse.json({ harvested: true });
  }),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => {
  server.resetHandlers();
  requests.length = 0;
  overlapped = false;
  gate = Promise.resolve();
});
afterAll(() => server.close());

function mount() {
  const p = makeProviders('en-US', { common, scope, searchterm });
  const router = createMemoryRouter(
    [
      {
        path: '/search-terms',
        element: (
          <AdsScopeProvider>
            <SearchTermsPage />
          </AdsScopeProvider>
        ),
      },
    ],
    { initialEntries: ['/search-terms?adAccountId=7&from=2024-05-01&to=2024-05-07'] },
  );
  render(
    <Providers p={p}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return router;
}

const harvests = () => requests.filter((r) => r.path === '/ads/keywords/search-term-harvest');

async function openTargetDialogFor(terms: string[] | 'all') {
  const user = userEvent.setup();
  await screen.findAllByTestId('search-term-row');
  await user.click(screen.getByTestId('search-terms-tab-converted'));
  if (terms === 'all') await user.click(screen.getByRole('checkbox', { name: 'All' }));
  else for (const term of terms) await user.click(screen.getByRole('checkbox', { name: term }));
  await user.click(screen.getByTestId('search-terms-add-target'));
  const dialog = await screen.findByTestId('harvest-dialog');
  // The selection shares one source: its campaign and ad group are preset.
  await waitFor(() =>
    expect(within(dialog).getAllByText(/Cables \/ 10 \/ Exact/)[0]).toBeVisible(),
  );
  return { user, dialog };
}

describe('search terms', { timeout: 30_000 }, () => {
  it('sends distinct terms one by one with a result and a key each', async () => {
    signInWith(MANAGER);
    mount();
    const { user, dialog } = await openTargetDialogFor('all');
    expect(within(dialog).getByTestId('harvest-count')).toHaveTextContent(/^3 terms.*= 3 actions/);
    const submit = within(dialog).getByTestId('harvest-submit');
    expect(submit).toBeDisabled();
    await user.click(within(dialog).getByLabelText(/I have checked/));
    expect(submit).toBeEnabled();
    // A bid change takes the confirmation back.
    await user.clear(within(dialog).getByTestId('harvest-bid'));
    await user.type(within(dialog).getByTestId('harvest-bid'), '0.75');
    expect(within(dialog).getByLabelText(/I have checked/)).not.toBeChecked();
    await user.click(within(dialog).getByLabelText(/I have checked/));
    await user.click(submit);

    const lines = () => within(dialog).getAllByTestId('harvest-term');
    await waitFor(() =>
      expect(lines().map((l) => l.dataset.result)).toEqual(['succeeded', 'exists', 'unknown']),
    );
    expect(lines()[0]).toHaveTextContent('Succeeded');
    expect(lines()[1]).toHaveTextContent('Already exists; skipped');
    expect(lines()[2]).toHaveTextContent('Outcome unknown: answer lost');
    expect(overlapped).toBe(false);
    const bodies = harvests().map((r) => r.body as Record<string, unknown>);
    expect(bodies.map((b) => b.searchTerm)).toEqual(['usb cable', 'usb hub', 'lost term']);
    expect(bodies[0]).toMatchObject({
      campaignId: '1',
      adGroupId: '10',
      matchType: 'exact',
      bid: 0.75,
      asNegative: false,
    });
    expect(new Set(bodies.map((b) => b.requestKey)).size).toBe(3);

    // Checking the lost term repeats its own key.
    await user.click(within(lines()[2]!).getByRole('button', { name: 'Check again' }));
    await waitFor(() => expect(harvests()).toHaveLength(4));
    expect((harvests()[3]!.body as { requestKey: string }).requestKey).toBe(bodies[2]!.requestKey);
  });

  it('stops the batch when the scope changes', async () => {
    signInWith(MANAGER);
    const router = mount();
    let open!: () => void;
    gate = new Promise((resolve) => (open = resolve));
    const { user, dialog } = await openTargetDialogFor(['usb hub', 'lost term']);
    await user.click(within(dialog).getByLabelText(/I have checked/));
    await user.click(within(dialog).getByTestId('harvest-submit'));
    await waitFor(() => expect(harvests()).toHaveLength(1));
    await act(() => router.navigate('/search-terms?adAccountId=8&from=2024-05-01&to=2024-05-07'));
    open();
    await waitFor(() => expect(screen.queryByTestId('harvest-dialog')).toBeNull());
    await waitFor(() => expect(inFlight).toBe(0));
    await act(async () => {});
    expect(harvests()).toHaveLength(1);
  });

  it('disables the add buttons without the manage right and hides idle terms from waste', async () => {
    signInWith(VIEWER);
    mount();
    const user = userEvent.setup();
    await screen.findAllByTestId('search-term-row');
    await user.click(screen.getByTestId('search-terms-tab-waste'));
    expect(await screen.findByTestId('search-terms-empty')).toBeInTheDocument();
    await user.click(screen.getByTestId('search-terms-tab-all'));
    const row = screen.getAllByTestId('search-term-row')[0]!;
    expect(within(row).getByRole('button', { name: 'Add as target' })).toBeDisabled();
    expect(within(row).getByText('US$4.00')).toBeInTheDocument();
    expect(within(row).getByText('20.00%')).toBeInTheDocument();
  });
});
