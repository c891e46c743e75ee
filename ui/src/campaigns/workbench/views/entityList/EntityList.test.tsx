import { fireEvent, screen, waitFor, within } from '@testing-library/react';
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
    parents: { adGroupId: 'Ad group' },
  },
  targeting: {
    picker: { add: 'Add keywords', keywords: 'Keywords', create: 'Create {{count}}', stopped: 'Stopped: {{reason}}' },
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

it('shows a row created while the first load of the list was still on its way', async () => {
  // The first load starts before the creation and answers after it, without the new row.
  let firstLoad!: (rows: unknown[]) => void;
  const before = [{ id: '1', keywordText: 'running shoes', matchType: 'exact', state: 'enabled', bid: 1.5 }];
  const after = [...before, { id: '2', keywordText: 'trail shoes', matchType: 'exact', state: 'paused', bid: 0.45 }];
  let loads = 0;
  api.list.mockImplementation((resource: string) => {
    if (resource !== 'keywords') return Promise.resolve([{ id: '77', name: 'Group', campaignId: 'c1', state: 'enabled' }]);
    loads += 1;
    return loads === 1 ? new Promise((resolve) => (firstLoad = resolve)) : Promise.resolve(after);
  });
  sessionStorage.setItem(slot, JSON.stringify({ requestKey: 'key-3', keywordText: 'trail shoes' }));
  api.create.mockResolvedValue({ id: '2' });
  renderWithProviders(<KeywordList adType="sp" />, { lng: 'en-US', resources: texts });
  await waitFor(() => expect(loads).toBe(1));

  fireEvent.click(await screen.findByRole('button', { name: 'Check result' }));
  await waitFor(() => expect(screen.queryByText('Unresolved creation request')).not.toBeInTheDocument());
  firstLoad(before);

  expect(await screen.findByText('trail shoes')).toBeInTheDocument();
});

it('keeps the keyword dialog open to show an unknown outcome, with the request pending behind it', async () => {
  // The picker's growing text area listens for web fonts, which the test document lacks.
  Object.defineProperty(document, 'fonts', {
    configurable: true,
    value: { addEventListener: () => {}, removeEventListener: () => {} },
  });
  campaigns.mockImplementation(async (path: string) =>
    path.startsWith('/ads/creation-jobs/products')
      ? { items: [], total: 0 }
      : [{ id: 'c1', campaignName: 'Shoes', status: 'enabled', campaignType: 'sponsoredProducts' }],
  );
  let answer!: (error: unknown) => void;
  api.create.mockImplementation(() => new Promise((_, reject) => (answer = reject)));
  renderWithProviders(<KeywordList adType="sp" />, { lng: 'en-US', resources: texts });
  fireEvent.click(await screen.findByRole('button', { name: 'Add keywords' }));
  const dialog = await screen.findByRole('dialog', { name: 'Add keywords' });
  fireEvent.click(within(dialog).getAllByLabelText('Ad group')[0]);
  fireEvent.click(await screen.findByRole('option', { name: /Group/ }));
  fireEvent.change(within(dialog).getByRole('textbox', { name: 'Keywords' }), { target: { value: 'trail shoes' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Create 1' }));

  await waitFor(() => expect(api.create).toHaveBeenCalledTimes(1));
  expect(screen.getByRole('dialog', { name: 'Add keywords' })).toBeInTheDocument();
  answer(new ApiError('API 409 /ads/keywords: lost', 409, { status: 'unknown', message: 'lost' }));

  expect(await within(dialog).findByText(/Stopped: .*lost/)).toBeInTheDocument();
  expect(screen.getByText('Unresolved creation request')).toBeInTheDocument();
  expect(screen.getByRole('button', { name: 'Add keywords' })).toBeDisabled();
});
