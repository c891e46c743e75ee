import { fireEvent, screen, waitFor } from '@testing-library/react';
import { ApiError } from '../../../../foundation/api/request';
import { renderWithProviders } from '../../../../foundation/table/testRender';
import { pendingKey } from './guardedCreation';
import { KeywordList } from './lists';

const api = vi.hoisted(() => ({
  list: vi.fn(),
  create: vi.fn(),
  update: vi.fn(),
  archive: vi.fn(),
  attempts: vi.fn(),
  candidates: vi.fn(),
}));
const campaigns = vi.hoisted(() => vi.fn());

vi.mock('../../../../foundation/api/catalogue/childEntities', () => ({ childApi: api }));
vi.mock('../../../../foundation/api/request', async (load) => ({
  ...(await load<typeof import('../../../../foundation/api/request')>()),
  request: campaigns,
}));
vi.mock('../../../../foundation/scope', () => ({
  useAdsScope: () => ({
    activeAccount: { id: '5' },
    activeProfile: { id: 'p9' },
    isScopeReady: true,
    scope: { currency: 'USD' },
    scopedQueryKey: (parts: unknown[]) => ['scope-5-p9', ...parts],
  }),
}));
vi.mock('../../../../foundation/access', () => ({
  useAccess: () => ({ hasAny: () => true }),
}));
vi.mock('../../../../foundation/session', () => ({
  session: () => ({ organisationId: () => '1', accessToken: () => null }),
}));

const slot = pendingKey({ organisationId: '1', userId: null, accountId: '5', profileId: 'p9' }, 'sp-keywords');
const texts = {
  campaign: {
    childRecovery: { title: 'Unresolved creation request', check: 'Check result', recover: 'Recover' },
  },
};

beforeEach(() => {
  sessionStorage.clear();
  vi.clearAllMocks();
  api.list.mockImplementation(async (resource: string) =>
    resource === 'keywords'
      ? [{ id: '1', keywordText: 'running shoes', matchType: 'EXACT_NEGATIVE', state: 'enabled', bid: 1.5 }]
      : [{ id: '77', name: 'Group', campaignId: 'c1', state: 'enabled' }],
  );
  api.attempts.mockResolvedValue({ items: [], nextCursor: null });
  campaigns.mockResolvedValue([{ id: 'c1', campaignName: 'Shoes', status: 'enabled', campaignType: 'sponsoredProducts' }]);
});

it('offers no create form while a request is pending, and a check frees the list', async () => {
  sessionStorage.setItem(slot, JSON.stringify({ requestKey: 'key-1', keywordText: 'running shoes' }));
  api.create.mockResolvedValue({ id: '2' });
  renderWithProviders(<KeywordList adType="sp" />, { lng: 'en-US', resources: texts });
  expect(await screen.findByText('Unresolved creation request')).toBeInTheDocument();
  expect(screen.getByText('running shoes · key-1')).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: /new/i })).not.toBeInTheDocument();

  fireEvent.click(screen.getByRole('button', { name: 'Check result' }));
  await waitFor(() =>
    expect(api.create).toHaveBeenCalledWith('keywords', { requestKey: 'key-1', keywordText: 'running shoes', checkOnly: true }),
  );
  await waitFor(() => expect(screen.queryByText('Unresolved creation request')).not.toBeInTheDocument());
  expect(sessionStorage.getItem(slot)).toBeNull();
  expect(await screen.findByRole('button', { name: /new/i })).toBeInTheDocument();
});

it('keeps the request pending when the check is still unknown', async () => {
  sessionStorage.setItem(slot, JSON.stringify({ requestKey: 'key-2', keywordText: 'boots' }));
  api.create.mockRejectedValue(new ApiError('API 409 /ads/keywords: lost', 409, { status: 'unknown', message: 'lost' }));
  renderWithProviders(<KeywordList adType="sp" />, { lng: 'en-US', resources: texts });
  fireEvent.click(await screen.findByRole('button', { name: 'Check result' }));
  expect(await screen.findByText(/lost/)).toBeInTheDocument();
  expect(screen.getByText('Unresolved creation request')).toBeInTheDocument();
  expect(sessionStorage.getItem(slot)).not.toBeNull();
});
