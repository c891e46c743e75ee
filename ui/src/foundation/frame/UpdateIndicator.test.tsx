import { configure, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { provideSession, session, type SessionPort } from '../session';
import { renderWithProviders } from '../table/testRender';
import { UpdateIndicator } from './UpdateIndicator';

// The suite shares a busy machine: give asynchronous queries room before they fail.
configure({ asyncUtilTimeout: 5000 });

const BASE = 'http://127.0.0.1:8787/api/v1';
let answer: () => Response = () => HttpResponse.json({});
const seen: { auth: string | null; org: string | null; channel: string | null }[] = [];
const server = setupServer(
  http.get(`${BASE}/platform/release-train/current`, ({ request }) => {
    seen.push({
      auth: request.headers.get('Authorization'),
      org: request.headers.get('X-Enterprise-Id'),
      channel: new URL(request.url).searchParams.get('channel'),
    });
    return answer();
  }),
);
const wired: SessionPort = session();
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
beforeEach(() => (seen.length = 0));
afterEach(() => provideSession(wired));
afterAll(() => server.close());

const train = (component: object) =>
  HttpResponse.json({
    train: 't1',
    components: [{ component: 'ads', componentType: 'service', version: '9.9.9' }, component],
  });

function mount(own: string | null, token: string | null = 'tok', openLink = vi.fn()) {
  const getOwnVersion = vi.fn(async () => own);
  provideSession({ ...wired, accessToken: () => token, organisationId: () => 'o1' });
  renderWithProviders(
    <UpdateIndicator
      productId="ads"
      accent="#405D78"
      getOwnVersion={getOwnVersion}
      openLink={openLink}
    />,
  );
  return { open: openLink, getOwnVersion };
}

describe('update indicator', () => {
  it('offers a forced upgrade below the minimum version and opens the launcher link', async () => {
    answer = () =>
      train({ component: 'ads', componentType: 'desktop', version: '1.5.0', minVersion: '1.4.1' });
    const { open } = mount('1.4.0');
    const button = await screen.findByRole('button', { name: '升级 ads 到 1.5.0' });
    expect(button).toHaveTextContent('升级必需');
    expect(button).toHaveAttribute('title', '升级到 1.5.0');
    expect(seen).toEqual([{ auth: 'Bearer tok', org: null, channel: 'stable' }]);
    await userEvent.click(button);
    expect(open).toHaveBeenCalledWith('talvex-launcher://product/ads?action=upgrade');
  });

  it.each([
    ['up to date', () => train({ component: 'ads', version: '1.5.0' }), 'v1.5.0-beta.2'],
    ['failing status', () => HttpResponse.json({ message: 'x' }, { status: 500 }), '1.0.0'],
  ])('stays hidden when %s', async (_name, reply, own) => {
    answer = reply;
    mount(own);
    await waitFor(() => expect(seen).toHaveLength(1));
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('shows an optional upgrade without a known own version, and asks nothing without a token', async () => {
    answer = () => train({ component: 'ads', version: '2.0.0', enforcement: 'recommended' });
    mount(null);
    expect(await screen.findByRole('button', { name: '升级 ads 到 2.0.0' })).toHaveTextContent(
      '可升级',
    );
    // The version and the release train are asked together, during the mount's effects.
    expect(mount('1.0.0', null).getOwnVersion).not.toHaveBeenCalled();
  });
});
