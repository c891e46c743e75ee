import { configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { clearLocalSession, storeRecord } from '../../identity/session/sessionClient';
import { placeholderJwt } from '../../identity/session/tokens';
import { ThemePreferenceProvider } from '../theme/ThemeProvider';
import { useWorkspace, WorkspaceProvider } from '../workspace/WorkspaceProvider';
import type { NotificationAdapter } from '../notifications/adapter';
import { makeProviders, Providers } from '../table/testRender';
import { AppFrame, defaultFrameConfig, type FrameConfig } from './AppFrame';
import nav from '../../../public/locales/en-US/nav.json';

// The suite shares a busy machine: give asynchronous queries room before they fail.
configure({ asyncUtilTimeout: 5000 });

function signInWith(scopes: string[]) {
  storeRecord(
    {
      accessToken: placeholderJwt({ sub: 'u1', scopes }),
      refreshToken: 'r',
      idToken: '',
      expiresAt: Date.now() + 3_600_000,
      orgId: '1',
      scopes,
    },
    'Acme · alice',
    false,
  );
}

const quietAdapter: NotificationAdapter = {
  list: async () => ({ data: [], total: 0, unread: 0 }),
  unreadCount: async () => 0,
  markRead: async () => {},
  markAllRead: async () => {},
  remove: async () => {},
  clear: async () => {},
  subscribe: () => () => {},
};

function Tabs() {
  const { tabs, activeId } = useWorkspace();
  return (
    <ul data-testid="tabs">
      {tabs.map((t) => (
        <li key={t.id} data-active={t.id === activeId}>
          {t.path}
        </li>
      ))}
    </ul>
  );
}

function mount(initialPath: string, config: Partial<FrameConfig>) {
  const p = makeProviders('en-US', { nav });
  render(
    <Providers p={p}>
      <ThemePreferenceProvider>
        <WorkspaceProvider initialPath={initialPath}>
          <AppFrame config={config}>
            <Tabs />
          </AppFrame>
        </WorkspaceProvider>
      </ThemePreferenceProvider>
    </Providers>,
  );
}

const tabPaths = () =>
  within(screen.getByTestId('tabs'))
    .getAllByRole('listitem')
    .map((li) => li.textContent);
const activePath = () =>
  within(screen.getByTestId('tabs'))
    .getAllByRole('listitem')
    .find((li) => li.dataset.active === 'true')?.textContent;

const baseConfig = (over: Partial<FrameConfig> = {}): Partial<FrameConfig> => ({
  notifications: { adapter: quietAdapter },
  updates: { productId: 'ads' },
  identityApi: {
    getMe: async () => ({ displayName: '', email: 'alice@acme.test' }),
    savePreset: async (url: string) => ({ avatarUrl: url }),
    upload: async () => ({ avatarUrl: 'http://127.0.0.1:1/u.png' }),
  },
  ...over,
});

afterEach(() => clearLocalSession());

describe('AppFrame', { timeout: 20_000 }, () => {
  it('shows the navigation of a read-only user; a group press opens its first item with the tab scope', async () => {
    signInWith(['ads:campaign:read']);
    mount(
      '/portfolios?adAccountId=7&profileId=9&from=2024-05-01&to=2024-05-07&search=x',
      baseConfig(),
    );
    const rail = screen.getByRole('navigation', { name: 'Talvex Ads' });
    const groups = Array.from(rail.querySelectorAll('[data-group]')).map((b) => b.textContent);
    expect(groups).toEqual([
      'Workbench',
      'Campaign management',
      'Optimization',
      'Data & review',
      'Accounts & connections',
    ]);

    await userEvent.click(within(rail).getByRole('button', { name: 'Campaign management' }));
    expect(activePath()).toBe('/sp?adAccountId=7&profileId=9&from=2024-05-01&to=2024-05-07');
    expect(within(rail).getByRole('button', { name: 'Campaign management' })).toHaveAttribute(
      'aria-current',
      'true',
    );
    const panel = screen.getByRole('complementary', { name: 'Campaign management' });
    expect(
      within(panel)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['SP Ads', 'SB Ads', 'SD Ads']);
    expect(within(panel).getByRole('button', { name: 'SP Ads' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    const crumbs = screen.getByRole('navigation', { name: 'breadcrumb' });
    expect(
      within(crumbs)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Campaign management', 'SP Ads']);

    // Overviews carry only the dates; the dashboard has one item, so no side panel.
    await userEvent.click(within(rail).getByRole('button', { name: 'Workbench' }));
    expect(activePath()).toBe('/dashboard?from=2024-05-01&to=2024-05-07');
    expect(screen.queryByRole('complementary')).toBeNull();
  });

  it('shows the reports group with its side panel for a reports-only user', () => {
    signInWith(['ads:report:read']);
    mount('/reports/sb', baseConfig());
    const rail = screen.getByRole('navigation', { name: 'Talvex Ads' });
    expect(within(rail).getByRole('button', { name: 'Data & review' })).toHaveAttribute(
      'aria-current',
      'true',
    );
    const panel = screen.getByRole('complementary', { name: 'Data & review' });
    expect(
      within(panel)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['SP Reports', 'SB Reports', 'SD Reports']);
  });

  it('activates tabs by press and closes a tab without activating it', async () => {
    signInWith(['ads:campaign:read']);
    mount('/dashboard', baseConfig());
    await userEvent.click(screen.getByRole('button', { name: 'Accounts & connections' }));
    expect(tabPaths()).toEqual(['/dashboard', '/ad-accounts']);
    const strip = screen.getByRole('tablist', { name: '打开的功能页' });
    expect(within(strip).getByRole('tab', { name: /Ad Accounts/ })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    await userEvent.click(within(strip).getByRole('tab', { name: /Dashboard/ }));
    expect(activePath()).toBe('/dashboard');
    await userEvent.click(within(strip).getByRole('button', { name: '关闭 Ad Accounts' }));
    expect(tabPaths()).toEqual(['/dashboard']);
    expect(activePath()).toBe('/dashboard');
  });

  it('names the user from the session, reports a failed sign-out and keeps the user signed in', async () => {
    signInWith(['ads:campaign:read']);
    const logout = vi.fn(async () => {
      throw new Error('session lock busy');
    });
    mount('/dashboard', baseConfig({ auth: { ...defaultFrameConfig.auth, logout } }));
    const avatar = screen.getByTestId('user-avatar');
    await waitFor(() => expect(avatar).toHaveAccessibleName('alice'));
    expect(within(avatar).getByText('A')).toBeInTheDocument();
    await userEvent.click(avatar);
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Log Out' }));
    expect(logout).toHaveBeenCalledWith('/');
    expect(await screen.findByText('退出失败，请重试: session lock busy')).toBeInTheDocument();
  });

  it('changes the avatar: oversized uploads are ignored, a preset is saved by its address', async () => {
    signInWith(['ads:campaign:read']);
    const savePreset = vi.fn(async (url: string) => ({ avatarUrl: url }));
    mount('/dashboard', baseConfig({ identityApi: { ...baseConfig().identityApi!, savePreset } }));
    await userEvent.click(screen.getByTestId('user-avatar'));
    await userEvent.click(await screen.findByRole('menuitem', { name: '更换头像' }));
    const dialog = await screen.findByRole('dialog', { name: '更换头像' });
    const save = within(dialog).getByRole('button', { name: '保存' });
    expect(save).toBeDisabled();
    expect(within(within(dialog).getByTestId('avatar-grid')).getAllByRole('button')).toHaveLength(
      30,
    );

    await userEvent.click(within(dialog).getByRole('tab', { name: '上传图片' }));
    const big = new File([new Uint8Array(3 * 1024 * 1024)], 'big.png', { type: 'image/png' });
    fireEvent.change(within(dialog).getByTestId('avatar-file'), { target: { files: [big] } });
    expect(save).toBeDisabled();

    await userEvent.click(within(dialog).getByRole('tab', { name: '预设画廊' }));
    await userEvent.click(within(dialog).getByRole('button', { name: '抽象' }));
    await userEvent.click(within(dialog).getByRole('button', { name: 'glass Alex' }));
    await userEvent.click(save);
    await waitFor(() =>
      expect(savePreset).toHaveBeenCalledWith('http://localhost:3000/avatars/glass-Alex.svg'),
    );
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '更换头像' })).toBeNull());
    expect(within(screen.getByTestId('user-avatar')).getByRole('img')).toHaveAttribute(
      'src',
      'http://localhost:3000/avatars/glass-Alex.svg',
    );
  });
});
