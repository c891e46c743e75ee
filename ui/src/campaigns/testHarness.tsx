// Test-only mounting of a campaign page inside a tab: router, workspace scope, the signed-in
// user's scopes, real texts of both pages, and a local HTTP stand-in through MSW.
import { render, screen } from '@testing-library/react';
import { http, HttpResponse, type RequestHandler } from 'msw';
import { setupServer } from 'msw/node';
import type { ReactNode } from 'react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { provideSession } from '../foundation/session';
import { AdsScopeProvider, useAdsScope } from '../foundation/scope';
import { makeProviders, Providers } from '../foundation/table/testRender';
import campaign from '../../public/locales/en-US/campaign.json';
import campaignDetail from '../../public/locales/en-US/campaignDetail.json';
import common from '../../public/locales/en-US/common.json';
import scope from '../../public/locales/en-US/scope.json';
import ui from '../../public/locales/en-US/ui.json';
import workbench from '../../public/locales/en-US/workbench.json';

export const API = 'http://127.0.0.1:8787/api/v1';

export const MANAGER = [
  'ads:campaign:read',
  'ads:campaign:manage',
  'ads:campaign:act',
  'ads:product-target:read',
];
export const VIEWER = ['ads:campaign:read'];

export function signInWith(scopes: string[]) {
  provideSession({
    accessToken: () => 'token',
    organisationId: () => '1',
    isSignedIn: () => true,
    scopes: () => scopes,
    displayName: () => null,
    onChanged: () => () => {},
    signOut: async () => undefined,
  });
}

export interface Recorded {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
}

/** A stand-in server with one account per currency; records every request. */
export function standIn(...handlers: RequestHandler[]) {
  const requests: Recorded[] = [];
  const server = setupServer(
    ...handlers,
    http.get(`${API}/ads/accounts`, () =>
      HttpResponse.json([
        { id: '7', accountName: 'Acme US', currencyCode: 'USD', profileId: null },
        { id: '8', accountName: 'Acme DE', currencyCode: 'EUR', profileId: null },
      ]),
    ),
    http.get(`${API}/ads/profiles`, () => HttpResponse.json([])),
  );
  server.events.on('request:start', async ({ request }) => {
    const url = new URL(request.url);
    let body: unknown;
    if (request.method !== 'GET')
      body = await request
        .clone()
        .json()
        .catch(() => undefined);
    requests.push({
      method: request.method,
      path: url.pathname.replace('/api/v1', ''),
      query: url.searchParams,
      body,
    });
  });
  return { server, requests };
}

function Where() {
  const loc = useLocation();
  return <output data-testid="where">{loc.pathname + loc.search}</output>;
}

export function mountPage(path: string, routePath: string, page: ReactNode) {
  const p = makeProviders('en-US', { campaign, campaignDetail, common, scope, ui, workbench });
  const router = createMemoryRouter(
    [
      {
        path: routePath,
        element: (
          <AdsScopeProvider>
            <Where />
            {page}
          </AdsScopeProvider>
        ),
      },
      { path: '*', element: <Where /> },
    ],
    { initialEntries: [path] },
  );
  render(
    <Providers p={p}>
      <RouterProvider router={router} />
    </Providers>,
  );
  return { where: () => screen.getByTestId('where').textContent ?? '', queryClient: p.queryClient };
}

/** As the page frame does: a view renders once the scope is ready. */
export function WhenReady({ children }: { children: ReactNode }) {
  return useAdsScope().isScopeReady ? <>{children}</> : null;
}
