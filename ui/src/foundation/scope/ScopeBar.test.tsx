import { configure, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { AdsScopeProvider, useAdsScope } from './AdsScopeProvider';
import { ScopeBar } from './ScopeBar';
import { WorkbenchReadiness } from './WorkbenchReadiness';
import { makeProviders, Providers } from '../table/testRender';
import enScope from '../../../public/locales/en-US/scope.json';
import enWorkbench from '../../../public/locales/en-US/workbench.json';

// The suite shares a busy machine: give asynchronous queries room before they fail.
configure({ asyncUtilTimeout: 5000 });

const API = 'http://127.0.0.1:8787/api/v1';
let accounts: object = [];
const profileRequests: string[] = [];
const server = setupServer(
  http.get(`${API}/ads/accounts`, () => HttpResponse.json(accounts)),
  http.get(`${API}/ads/profiles`, ({ request }) => {
    const id = new URL(request.url).searchParams.get('accountId') ?? '';
    profileRequests.push(id);
    if (id === '7')
      return HttpResponse.json([
        {
          id: 70,
          countryCode: 'US',
          marketplaceId: 'ATVPDKIKX0DER',
          type: 'seller',
          currencyCode: 'USD',
          timezone: 'America/Los_Angeles',
        },
        {
          id: 71,
          countryCode: 'CA',
          marketplaceId: 'A2EUQ1WTGCTBG2',
          type: 'seller',
          currencyCode: 'CAD',
          timezone: 'America/Toronto',
        },
      ]);
    if (id === '8')
      return HttpResponse.json([
        { id: 80, countryCode: 'DE', marketplaceId: 'A1PA6795UKMFR9', currencyCode: 'EUR' },
      ]);
    return HttpResponse.json({ message: 'no such account' }, { status: 404 });
  }),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => {
  server.resetHandlers();
  profileRequests.length = 0;
});
afterAll(() => server.close());

function Where() {
  const loc = useLocation();
  return <output data-testid="where">{loc.pathname + loc.search}</output>;
}

function mount(path: string, ui = <ScopeBar onConnect={() => {}} />) {
  const p = makeProviders('en-US', { scope: enScope, workbench: enWorkbench });
  const router = createMemoryRouter(
    [
      {
        path: '*',
        element: (
          <AdsScopeProvider>
            <Where />
            {ui}
          </AdsScopeProvider>
        ),
      },
    ],
    { initialEntries: [path] },
  );
  render(
    <Providers p={p}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return {
    query: () => new URLSearchParams(screen.getByTestId('where').textContent!.split('?')[1] ?? ''),
  };
}

describe('scope bar', { timeout: 20_000 }, () => {
  it('offers the accounts and their marketplaces; choosing changes the tab query', async () => {
    accounts = {
      data: [
        { id: '7', accountName: 'Acme US' },
        { id: '8', accountName: 'Acme EU', currencyCode: 'EUR' },
      ],
    };
    const { query } = mount(
      '/sp?adAccountId=7&profileId=70&campaignId=5&page=2&from=2024-05-01&to=2024-05-07',
    );
    await waitFor(() =>
      expect(screen.getByRole('combobox', { name: 'Profile' })).toHaveValue('US · ATVPDKIKX0DER'),
    );
    expect(screen.getByRole('combobox', { name: 'Ad account' })).toHaveValue('Acme US');
    expect(screen.getByText('USD · America/Los_Angeles')).toBeInTheDocument();
    expect(screen.getByText('Profile ready')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Date range' })).toHaveTextContent(
      'Custom05-01 — 05-07',
    );

    await userEvent.click(screen.getByRole('combobox', { name: 'Profile' }));
    await userEvent.click(
      await screen.findByRole('option', { name: 'CA · A2EUQ1WTGCTBG2 · seller' }),
    );
    await waitFor(() => expect(query().get('profileId')).toBe('71'));
    expect(query().get('campaignId')).toBeNull();
    expect(query().get('adAccountId')).toBe('7');
    await waitFor(() => expect(screen.getByText('CAD · America/Toronto')).toBeInTheDocument());

    await userEvent.click(screen.getByRole('combobox', { name: 'Ad account' }));
    await userEvent.click(await screen.findByRole('option', { name: 'Acme EU' }));
    await waitFor(() => expect(query().get('adAccountId')).toBe('8'));
    expect(query().get('profileId')).toBeNull();
    expect(query().get('from')).toBe('2024-05-01');
    await waitFor(() => expect(screen.getByText('Connected (no profile)')).toBeInTheDocument());
    expect(screen.getByRole('button', { name: 'Manage accounts' })).toBeInTheDocument();
    expect(profileRequests).toEqual(['7', '8']);
  });

  it('shows the scope error, the missing-account status and the connect action', async () => {
    accounts = [];
    mount('/sp?adAccountId=3');
    expect(await screen.findByRole('alert')).toHaveTextContent('Invalid advertising account');
    expect(screen.getByText('No account connected')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Connect ad account' })).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Ad account' })).toBeDisabled();
    expect(screen.getByRole('combobox', { name: 'Profile' })).toBeDisabled();
    expect(screen.getByText('— · —')).toBeInTheDocument();
  });

  it('shows the failing profile request in the bar', async () => {
    accounts = [{ id: '9', accountName: 'Gone' }];
    mount('/sp?adAccountId=9');
    expect(await screen.findByRole('alert')).toHaveTextContent('API 404 /ads/profiles?accountId=9');
  });

  it('applies presets and custom ranges from the compact control and fixes the window', async () => {
    accounts = [{ id: '8', accountName: 'Acme EU', timezone: 'UTC' }];
    const { query } = mount('/sb?adAccountId=8', <ScopeBar fixedAttributionWindow="14d" />);
    await waitFor(() =>
      expect(screen.getByRole('combobox', { name: 'Ad account' })).toHaveValue('Acme EU'),
    );
    expect(screen.getByRole('combobox', { name: 'Attribution window' })).toHaveValue('14 days');
    expect(screen.getByRole('combobox', { name: 'Attribution window' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Date range' })).toHaveTextContent('Last 7 days');

    await userEvent.click(screen.getByRole('button', { name: 'Date range' }));
    await userEvent.click(await screen.findByRole('tab', { name: 'Last 14 days' }));
    await waitFor(() => expect(query().get('from')).not.toBeNull());
    const days = (Date.parse(query().get('to')!) - Date.parse(query().get('from')!)) / 86_400_000;
    expect(days).toBe(13);

    await userEvent.click(screen.getByRole('button', { name: 'Date range' }));
    await userEvent.click(await screen.findByRole('tab', { name: 'Custom' }));
    const start = screen.getByLabelText('Start date');
    const end = screen.getByLabelText('End date');
    await userEvent.clear(start);
    await userEvent.type(start, '2024-01-01');
    await userEvent.clear(end);
    await userEvent.type(end, '2025-01-01');
    expect(screen.getByRole('button', { name: 'Apply dates' })).toBeDisabled();
    expect(screen.getByText('Choose a valid range of at most 366 days')).toBeInTheDocument();
    await userEvent.clear(end);
    await userEvent.type(end, '2024-12-31');
    await userEvent.click(screen.getByRole('button', { name: 'Apply dates' }));
    await waitFor(() => expect(query().get('to')).toBe('2024-12-31'));
    expect(query().get('from')).toBe('2024-01-01');
  });
});

describe('workbench readiness', () => {
  it.each([
    {
      name: 'no accounts: connect panel',
      list: [],
      path: '/sp',
      want: 'Connect advertising account',
      button: true,
    },
    {
      name: 'accounts, none chosen',
      list: [{ id: '8' }],
      path: '/sp',
      want: 'Choose an account to view campaign data',
      button: false,
    },
    {
      name: 'bad dates',
      list: [{ id: '8' }],
      path: '/sp?adAccountId=8&from=2024-13-01',
      want: 'Choose a valid account and date range.',
      button: false,
    },
    {
      name: 'ready',
      list: [{ id: '8' }],
      path: '/sp?adAccountId=8',
      want: 'page content',
      button: false,
    },
  ])('$name', async ({ list, path, want, button }) => {
    accounts = list;
    const onConnect = vi.fn();
    mount(path, <WorkbenchReadiness onConnect={onConnect}>page content</WorkbenchReadiness>);
    expect((await screen.findAllByText(want))[0]).toBeInTheDocument();
    if (button) {
      await userEvent.click(screen.getByRole('button', { name: 'Connect advertising account' }));
      expect(onConnect).toHaveBeenCalled();
    }
  });

  it('fails outside a provider', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAdsScope())).toThrow('useAdsScope requires AdsScopeProvider');
    spy.mockRestore();
  });
});
