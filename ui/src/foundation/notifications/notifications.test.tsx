import { act, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { createNotificationAdapter, openStream } from './adapter';
import { FakeEventSource } from './fakeEventSource';
import { categoryOf, categoryTable, relativeTime, SeenIds, type Notification } from './model';
import { NotificationBell } from './NotificationBell';
import { toast, TOAST_LIMIT } from './toast';
import { renderWithProviders } from '../table/testRender';

// The suite shares a busy machine: give asynchronous queries room before they fail.
configure({ asyncUtilTimeout: 5000 });

const API = 'http://127.0.0.1:8787/api/v1';
const note = (id: string, over: Partial<Notification> = {}): Notification => ({
  id,
  title: `Title ${id}`,
  body: `Body ${id}`,
  type: 'ads.task',
  isRead: false,
  createdAt: new Date(Date.now() - 5 * 60_000).toISOString(),
  ...over,
});

// A small inbox on the server side of MSW.
let inbox: Notification[] = [];
let unread = 0;
const calls: string[] = [];
let failWrites = false;
const server = setupServer(
  http.get(`${API}/notifications/unread-count`, () => HttpResponse.json({ count: unread })),
  http.get(`${API}/notifications`, ({ request }) => {
    calls.push(`GET ${new URL(request.url).search}`);
    return HttpResponse.json({
      data: inbox,
      total: inbox.length,
      unread: inbox.filter((n) => !n.isRead).length,
    });
  }),
  http.patch(`${API}/notifications/:id/read`, ({ params }) => {
    calls.push(`PATCH ${params.id}`);
    if (failWrites) return HttpResponse.json({ message: 'nope' }, { status: 500 });
    inbox = inbox.map((n) => (n.id === params.id ? { ...n, isRead: true } : n));
    return new HttpResponse(null, { status: 204 });
  }),
  http.post(`${API}/notifications/read-all`, () => {
    calls.push('POST read-all');
    if (failWrites) return HttpResponse.json({ message: 'nope' }, { status: 500 });
    return new HttpResponse(null, { status: 204 });
  }),
  http.delete(`${API}/notifications/clear`, ({ request }) => {
    calls.push(`DELETE clear${new URL(request.url).search}`);
    if (failWrites) return HttpResponse.json({ message: 'nope' }, { status: 500 });
    return new HttpResponse(null, { status: 204 });
  }),
  http.delete(`${API}/notifications/:id`, ({ params }) => {
    calls.push(`DELETE ${params.id}`);
    if (failWrites) return HttpResponse.json({ message: 'nope' }, { status: 500 });
    return new HttpResponse(null, { status: 204 });
  }),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
beforeEach(() => {
  server.resetHandlers();
  inbox = [];
  unread = 0;
  calls.length = 0;
  failWrites = false;
  FakeEventSource.reset();
});
afterAll(() => server.close());

const adapterWith = (token: () => string | null = () => 'tok en/1') =>
  createNotificationAdapter({
    tokenProvider: token,
    EventSourceImpl: FakeEventSource as unknown as typeof EventSource,
    reopenBaseMs: 1,
  });

describe('notification rules', () => {
  const now = Date.parse('2024-05-10T12:00:00Z');
  it.each([
    [undefined, ''],
    ['garbage', ''],
    ['2024-05-10T11:59:30Z', '刚刚'],
    ['2024-05-10T11:01:00Z', '59 分钟前'],
    ['2024-05-10T10:00:00Z', '2 小时前'],
    ['2024-05-09T11:00:00Z', '1 天前'],
  ])('%s reads %j', (createdAt, want) => expect(relativeTime(createdAt, now)).toBe(want));

  it.each([
    [{ category: 'ads', type: 'x' }, '广告'],
    [{ type: 'ads.alert' }, '广告'],
    [{ type: 'ads' }, '广告'],
    [{ category: 'unknown', type: 'seller.sync' }, '店铺'],
    [{ type: 'billing.invoice' }, null],
    [{ type: 'custom.x' }, 'Mine'],
  ])('category of %j is %s', (fields, label) => {
    const table = categoryTable([{ key: 'custom', fallback: 'Mine', color: '#000', bg: '#fff' }]);
    expect(categoryOf(note('1', fields), table)?.fallback ?? null).toBe(label);
  });

  it('remembers at most 500 ids, forgetting the oldest', () => {
    const seen = new SeenIds(500);
    for (let i = 0; i < 501; i++) seen.add(String(i));
    expect([seen.size, seen.has('0'), seen.has('1'), seen.add('500')]).toEqual([
      500,
      false,
      true,
      false,
    ]);
  });
});

describe('notification adapter', () => {
  it('lists with the query in order and reads both count shapes', async () => {
    const adapter = adapterWith();
    await adapter.list({ category: 'ads', unread: true, limit: 5 });
    expect(calls).toEqual(['GET ?category=ads&unread=true&limit=5']);
    unread = 7;
    expect(await adapter.unreadCount()).toBe(7);
    server.use(http.get(`${API}/notifications/unread-count`, () => HttpResponse.json(12)));
    expect(await adapter.unreadCount()).toBe(12);
    server.use(http.get(`${API}/notifications/unread-count`, () => HttpResponse.json({ n: 1 })));
    expect(await adapter.unreadCount()).toBe(0);
  });

  it('streams with the encoded token, ignores junk, and reopens with a fresh token after a refusal', async () => {
    let token = 'tok en/1';
    const got: unknown[] = [];
    const close = openStream(
      {
        base: 'http://127.0.0.1:8787',
        tokenProvider: () => token,
        EventSourceImpl: FakeEventSource as unknown as typeof EventSource,
        reopenBaseMs: 1,
      },
      { onNotification: (n) => got.push(n.id), onUnread: (c) => got.push(c) },
    );
    await waitFor(() => expect(FakeEventSource.instances).toHaveLength(1));
    const first = FakeEventSource.latest();
    expect(first.url).toBe(
      'http://127.0.0.1:8787/api/v1/notifications/stream?access_token=tok%20en%2F1',
    );
    expect(first.withCredentials).toBe(true);
    first.open();
    first.emit('not json');
    first.emit({ kind: 'other', payload: {} });
    first.emit({ kind: 'notification', payload: note('a') });
    first.emit({ kind: 'unread', payload: {} });
    first.emit({ kind: 'unread', payload: { count: 4 } });
    expect(got).toEqual(['a', 0, 4]);

    first.drop(); // the platform retries by itself
    expect(FakeEventSource.instances).toHaveLength(1);

    token = 'fresh';
    vi.useFakeTimers();
    try {
      first.refuse();
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeEventSource.instances).toHaveLength(2);
      expect(FakeEventSource.latest().url).toContain('access_token=fresh');
      FakeEventSource.latest().refuse(); // refused again: waits twice as long
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeEventSource.instances).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeEventSource.instances).toHaveLength(3);
      FakeEventSource.latest().open(); // a success resets the wait
      close();
      FakeEventSource.latest().refuse();
      expect(vi.getTimerCount()).toBe(0); // closed: nothing reopens
    } finally {
      vi.useRealTimers();
    }
  });

  it('without a token opens the bare address; without the platform feature opens nothing', async () => {
    openStream(
      {
        base: 'http://h',
        tokenProvider: () => {
          throw new Error('x');
        },
        EventSourceImpl: FakeEventSource as unknown as typeof EventSource,
      },
      {},
    );
    await waitFor(() =>
      expect(FakeEventSource.latest()?.url).toBe('http://h/api/v1/notifications/stream'),
    );
    const closeEarly = openStream(
      {
        base: 'http://h',
        tokenProvider: async () => 't',
        EventSourceImpl: FakeEventSource as unknown as typeof EventSource,
      },
      {},
    );
    closeEarly(); // closed before the token arrived
    openStream({ base: 'http://h', tokenProvider: () => 't', EventSourceImpl: null }, {});
    // Every pending promise settles before the next macrotask.
    await new Promise((r) => setImmediate(r));
    expect(FakeEventSource.instances).toHaveLength(1);
  });
});

describe('notification bell', { timeout: 20_000 }, () => {
  const mount = (pollMs = 30_000) => {
    const adapter = adapterWith();
    renderWithProviders(
      <NotificationBell adapter={adapter} accent="#405D78" mutedColor="#7B8996" pollMs={pollMs} />,
    );
  };

  it('polls the unread count and shows 99+ above 99', async () => {
    unread = 3;
    mount(20);
    expect(await screen.findByTestId('notification-badge')).toHaveTextContent('3');
    unread = 150;
    await waitFor(() => expect(screen.getByTestId('notification-badge')).toHaveTextContent('99+'));
    unread = 0;
    await waitFor(() => expect(screen.queryByTestId('notification-badge')).toBeNull());
  });

  it('shows one card and one list entry for a notification pushed twice; the card opens the center', async () => {
    mount();
    await waitFor(() => expect(FakeEventSource.instances).toHaveLength(1));
    const stream = FakeEventSource.latest();
    const pushed = note('n1', {
      title: 'Budget exhausted',
      severity: 'critical',
      data: { link: '/sp', campaignId: '42' },
    });
    act(() => {
      stream.emit({ kind: 'notification', payload: pushed });
      stream.emit({ kind: 'unread', payload: { count: 1 } });
      stream.emit({ kind: 'notification', payload: pushed });
    });
    const card = await screen.findByTestId('notification-card');
    expect(card).toHaveTextContent('Budget exhausted');
    expect(screen.getAllByTestId('notification-card')).toHaveLength(1);

    inbox = [pushed];
    await userEvent.click(card);
    await waitFor(() => expect(calls).toContain('PATCH n1'));
    const center = await screen.findByRole('dialog', { name: '消息中心' });
    const detail = await within(center).findByTestId('notification-detail');
    expect(detail).toHaveTextContent('Budget exhausted');
    expect(detail).toHaveTextContent('campaignId');
    expect(detail).not.toHaveTextContent('link');
    expect(screen.queryByTestId('notification-card')).toBeNull();
    expect(calls).toContain('GET ?limit=100');
  });

  it('splits the popover by kind only when an alert is listed, and marks an item read', async () => {
    unread = 2;
    inbox = [note('m1', { title: 'Report ready' }), note('m2', { title: 'Sync done' })];
    mount();
    await screen.findByTestId('notification-badge');
    await userEvent.click(screen.getByTestId('notification-bell'));
    expect(await screen.findByText('Report ready')).toBeInTheDocument();
    expect(screen.queryByRole('tab')).toBeNull();
    expect(screen.getAllByText('5 分钟前').length).toBeGreaterThan(0);
    expect(screen.getAllByText('广告').length).toBe(2);
    await userEvent.click(screen.getByTestId('notification-bell'));

    inbox = [note('a1', { title: 'Spend spike', severity: 'critical' }), ...inbox];
    await userEvent.click(screen.getByTestId('notification-bell'));
    expect(await screen.findByRole('tab', { name: '消息' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    expect(screen.queryByText('Spend spike')).toBeNull();
    await userEvent.click(screen.getByRole('tab', { name: '预警' }));
    await userEvent.click(screen.getByText('Spend spike'));
    await waitFor(() => expect(calls).toContain('PATCH a1'));
    await waitFor(() => expect(screen.getByTestId('notification-badge')).toHaveTextContent('2'));
    expect(await screen.findByRole('dialog', { name: '消息中心' })).toBeInTheDocument();
  });

  it('keeps one stream: what it pushes reaches the open center and the badge through the cache', async () => {
    inbox = [note('c1', { title: 'Older' })];
    mount();
    await userEvent.click(screen.getByTestId('notification-bell'));
    await userEvent.click(await screen.findByText('查看全部 →'));
    const center = await screen.findByRole('dialog', { name: '消息中心' });
    await within(center).findByText('Older');
    expect(FakeEventSource.instances).toHaveLength(1);
    act(() => {
      FakeEventSource.latest().emit({ kind: 'notification', payload: note('c2', { title: 'Newer' }) });
      FakeEventSource.latest().emit({ kind: 'unread', payload: { count: 2 } });
    });
    expect(await within(center).findByText('Newer')).toBeInTheDocument();
    expect(screen.getByTestId('notification-badge')).toHaveTextContent('2');
    expect(FakeEventSource.instances).toHaveLength(1);
  });

  it('center: failures change nothing; successes change the list', async () => {
    inbox = [note('x1', { title: 'First' }), note('x2', { title: 'Second', isRead: true })];
    mount();
    await userEvent.click(screen.getByTestId('notification-bell'));
    await userEvent.click(await screen.findByText('查看全部 →'));
    const center = await screen.findByRole('dialog', { name: '消息中心' });
    await within(center).findByText('First');
    expect(within(center).getByText('1 未读')).toBeInTheDocument();

    failWrites = true;
    await userEvent.click(within(center).getByRole('button', { name: '删除 First' }));
    await userEvent.click(within(center).getByRole('button', { name: '清空' }));
    await waitFor(() => expect(calls).toContain('DELETE clear'));
    expect(within(center).getByText('First')).toBeInTheDocument();
    expect(within(center).getByText('Second')).toBeInTheDocument();

    failWrites = false;
    await userEvent.click(within(center).getByRole('button', { name: '删除 First' }));
    await waitFor(() => expect(within(center).queryByText('First')).toBeNull());
    await userEvent.click(within(center).getByRole('button', { name: /^未读/ }));
    expect(within(center).getByText('暂无消息')).toBeInTheDocument();
    await userEvent.click(within(center).getByRole('button', { name: '清空' }));
    expect(within(center).getByText('已全部读完')).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '消息中心' })).toBeNull());
  });
});

describe('toasts', () => {
  it('keeps eleven errors and drops the oldest beyond twenty, newest first', async () => {
    renderWithProviders(<div />);
    act(() => {
      for (let i = 1; i <= 11; i++) toast.error(`error ${i}`);
    });
    await waitFor(() => expect(screen.getAllByText(/^error \d+$/)).toHaveLength(11));
    act(() => {
      for (let i = 12; i <= TOAST_LIMIT + 1; i++) toast.error(`error ${i}`);
    });
    await waitFor(() => expect(screen.getAllByText(/^error \d+$/)).toHaveLength(TOAST_LIMIT));
    expect(screen.queryByText('error 1')).toBeNull();
    expect(screen.getAllByText(/^error \d+$/)[0]).toHaveTextContent('error 21');
  });

  it('turns one loading toast into the outcome', async () => {
    renderWithProviders(<div />);
    let fail!: (e: Error) => void;
    const work = new Promise((_, reject) => (fail = reject));
    const shown = toast.promise(work, {
      loading: '保存中',
      success: '已保存',
      error: (e) => `失败: ${(e as Error).message}`,
    });
    expect(await screen.findByText('保存中')).toBeInTheDocument();
    fail(new Error('API 500 /x: boom'));
    await expect(shown).rejects.toThrow('boom');
    expect(await screen.findByText('失败: API 500 /x: boom')).toBeInTheDocument();
    expect(screen.queryByText('保存中')).toBeNull();
  });
});
