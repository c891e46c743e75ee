import { configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { provideSession, session, type SessionPort } from '../../foundation/session';
import { AdsScopeProvider } from '../../foundation/scope/AdsScopeProvider';
import { makeProviders, Providers } from '../../foundation/table/testRender';
import enAuthz from '../../../public/locales/en-US/authz.json';
import enAccounts from '../../../public/locales/en-US/accounts.json';
import enScope from '../../../public/locales/en-US/scope.json';
import AdAccountsPage from './AdAccountsPage';

configure({ asyncUtilTimeout: 5000 });

const API = 'http://127.0.0.1:8787/api/v1';
const REQUEST = 'q'.repeat(43);
let accounts: object[] = [];
const disconnects: unknown[] = [];
const server = setupServer(
  http.get(`${API}/ads/accounts`, () => HttpResponse.json(accounts)),
  http.get(`${API}/ads/profiles`, () => HttpResponse.json([])),
  http.get(`${API}/ads/auth/amazon/status`, () => HttpResponse.json({ configured: true })),
  http.get(`${API}/ads/auth/amazon/shops`, () =>
    HttpResponse.json([
      { id: '1', shopName: 'Maple Goods', sellerId: 'A2MAPLE', marketplace: 'ATVPDKIKX0DER', region: 'NA' },
      { id: '2', shopName: 'Harbor Tools', sellerId: '', marketplace: 'ATVPDKIKX0DER', region: 'NA' },
      { id: '3', shopName: 'Lakeside Pets', sellerId: 'A1LAKE', marketplace: 'ATVPDKIKX0DER', region: 'NA' },
    ]),
  ),
  http.get(`${API}/ads/reports/tasks`, () => HttpResponse.json([{ status: 'delayed', updatedAt: Date.now() }])),
  http.get(`${API}/ads/auth/amazon`, () => HttpResponse.json({ requestId: REQUEST, expiresAt: Date.now() + 900_000 })),
  http.get(`${API}/ads/auth/amazon/shops/1/requests/${REQUEST}/status`, () => {
    accounts = [...accounts, { id: '20', shopId: '1', isActive: true, authStatus: 'active', profileId: '77' }];
    return HttpResponse.json({ requestId: REQUEST, status: 'completed', accountId: '20' });
  }),
  http.post(`${API}/ads/accounts/:id/disconnect`, async ({ request, params }) => {
    disconnects.push({ id: params.id, body: await request.json() });
    return new HttpResponse(null, { status: 204 });
  }),
);
const wired = session();
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
beforeEach(() => {
  sessionStorage.clear();
  disconnects.length = 0;
  accounts = [{ id: '9', shopId: '3', isActive: true, authStatus: 'reauth_required', accountName: 'Lakeside US' }];
  provideSession({
    ...wired,
    organisationId: () => '1',
    isSignedIn: () => true,
    scopes: () => ['ads:campaign:manage', 'ads:campaign:read', 'ads:report:read'],
  } as SessionPort);
});
afterEach(() => server.resetHandlers());
afterAll(() => {
  server.close();
  provideSession(wired);
});

function Where() {
  const loc = useLocation();
  return <output data-testid="where">{loc.search}</output>;
}

function mount() {
  const p = makeProviders('en-US', { authz: enAuthz, accounts: enAccounts, scope: enScope });
  const router = createMemoryRouter(
    [{ path: '*', element: <AdsScopeProvider><Where /><AdAccountsPage /></AdsScopeProvider> }],
    { initialEntries: ['/ad-accounts'] },
  );
  render(<Providers p={p}><RouterProvider router={router} /></Providers>);
}

const row = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;

describe('ad accounts page', { timeout: 60_000 }, () => {
  it('authorizes a shop, shows the connection and selects the new account', async () => {
    mount();
    await waitFor(() => expect(row('Maple Goods')).toBeInTheDocument());
    expect(within(row('Lakeside Pets')).getByText('Reauthorization required')).toBeInTheDocument();
    expect(within(row('Harbor Tools')).getByText('Confirm the Seller ID in Seller first')).toBeInTheDocument();
    expect(within(row('Harbor Tools')).getByRole('button', { name: 'Authorize shop' })).toBeDisabled();
    await waitFor(() => expect(within(row('Lakeside Pets')).getByText('In progress')).toBeInTheDocument());

    await userEvent.click(within(row('Maple Goods')).getByRole('button', { name: 'Authorize shop' }));
    await waitFor(() => expect(screen.getByTestId('auth-status')).toHaveTextContent('Advertising account connected'));
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('adAccountId=20'));
    await userEvent.click(screen.getByRole('button', { name: 'Back to shops' }));
    await waitFor(() => expect(within(row('Maple Goods')).getByText('Authorized')).toBeInTheDocument());
  });

  it('asks before disconnecting', async () => {
    mount();
    await waitFor(() => expect(row('Lakeside Pets')).toBeInTheDocument());
    await userEvent.click(within(row('Lakeside Pets')).getByRole('button', { name: 'Disconnect' }));
    expect(screen.getByText('Disconnect ads for Lakeside Pets?')).toBeInTheDocument();
    expect(disconnects).toEqual([]);
    const dialog = screen.getByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Disconnect' }));
    await waitFor(() => expect(disconnects).toEqual([{ id: '9', body: { confirmed: true } }]));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
