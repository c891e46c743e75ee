// The frame around the workspace: rail with the navigation groups and the user's avatar, side panel
// with the current group's items, header (brand, breadcrumbs, update indicator, bell, theme switch),
// the tab strip and the tab panels.
import { Menu } from '@mantine/core';
import { IconLogout, IconUserCircle } from '@tabler/icons-react';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccess } from '../access/useAccess';
import { usersApi, type UserProfile } from '../api/catalogue/users';
import { notificationAdapter, type NotificationAdapter } from '../notifications/adapter';
import { NotificationBell } from '../notifications/NotificationBell';
import { errorText, toast } from '../notifications/toast';
import { preserveScope } from '../scope/scopeModel';
import { session } from '../session';
import { useWorkspace } from '../workspace/WorkspaceProvider';
import { AvatarDialog } from './AvatarDialog';
import { avatarInitial, frameDisplayName, userNameFromStored } from './displayName';
import { NavIcon } from './navIcons';
import { railLabelSize } from './railLabel';
import {
  breadcrumbs,
  currentGroupId,
  itemMatches,
  NAV_NS,
  navGroups as allNavGroups,
  splitPath,
  visibleNavGroups,
  type NavGroup,
} from './navItems';
import { TabStrip } from './TabStrip';
import { TalvexLogo } from './TalvexLogo';
import { ThemeSwitch } from './ThemeSwitch';
import { UpdateIndicator } from './UpdateIndicator';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Menu.css';
import './frame.css';

export interface FrameConfig {
  brand: { productTheme: string; appName: string };
  navGroups: readonly NavGroup[];
  identityApi: {
    getMe: () => Promise<UserProfile>;
    savePreset: (url: string) => Promise<{ avatarUrl?: string }>;
    upload: (file: File) => Promise<{ avatarUrl?: string }>;
  };
  notifications: { adapter: NotificationAdapter };
  updates: { productId: string };
  auth: {
    onAuthChanged: (handler: () => void) => () => void;
    /** The session's user name (the part after " · " of the stored display name). */
    getUser: () => { name: string; username: string };
    logout: (redirect: string) => Promise<unknown>;
  };
}

export const ACCENT = 'var(--product-action, #405D78)';
const MUTED = 'var(--color-default-500, #5E6C79)';

export const defaultFrameConfig: FrameConfig = {
  brand: { productTheme: 'ads', appName: 'Talvex Ads' },
  navGroups: allNavGroups,
  identityApi: usersApi,
  notifications: { adapter: notificationAdapter },
  updates: { productId: 'ads' },
  auth: {
    onAuthChanged: (handler) => session().onChanged(handler),
    getUser: () => {
      const stored = session().displayName() ?? '';
      return { name: stored, username: userNameFromStored(stored) };
    },
    logout: (redirect) => session().signOut(redirect),
  },
};

function Avatar({ url, name, size }: { url: string | null; name: string; size: number }) {
  const [broken, setBroken] = useState(false);
  useEffect(() => setBroken(false), [url]);
  if (url && !broken)
    return (
      <img
        src={url}
        alt={name}
        width={size}
        height={size}
        className="talvex-avatar-img"
        onError={() => setBroken(true)}
      />
    );
  return (
    <span
      className="talvex-avatar-fallback"
      style={{ width: size, height: size, fontSize: size * 0.42 }}
      aria-label={name}
    >
      {avatarInitial(name)}
    </span>
  );
}

export function AppFrame({
  children,
  config: override,
}: {
  children?: ReactNode;
  config?: Partial<FrameConfig>;
}) {
  const config = useMemo(() => ({ ...defaultFrameConfig, ...override }), [override]);
  const { t } = useTranslation(NAV_NS);
  const access = useAccess();
  const { tabs, activeId, openTab, titleFor } = useWorkspace();

  const groups = useMemo(
    () => visibleNavGroups((...s) => access.hasAny(...s), config.navGroups),
    [access, config.navGroups],
  );
  const active = tabs.find((tab) => tab.id === activeId) ?? null;
  const activePath = active?.path ?? '/';
  const location = splitPath(activePath);

  // Opening a destination from the frame: carry the active tab's scope, then open or activate.
  const go = useCallback(
    (destination: string) =>
      openTab(preserveScope(destination, location.search), titleFor(destination)),
    [openTab, titleFor, location.search],
  );

  const computedGroup = currentGroupId(groups, location);
  const [pressed, setPressed] = useState<{ id: string; at: string } | null>(null);
  const currentId = pressed && pressed.at === activePath ? pressed.id : computedGroup;
  const current = groups.find((g) => g.id === currentId) ?? null;
  const crumbs = breadcrumbs(groups, location, t);

  // The user's profile: at mount and after every change of the tokens.
  const [profile, setProfile] = useState<UserProfile | null>(null);
  const [avatarOverride, setAvatarOverride] = useState<string | null>(null);
  const [sessionUser, setSessionUser] = useState(() => config.auth.getUser().username);
  useEffect(() => {
    let live = true;
    const load = () => {
      setSessionUser(config.auth.getUser().username);
      config.identityApi
        .getMe()
        .then((p) => live && setProfile(p ?? null))
        .catch(() => live && setProfile(null));
    };
    load();
    const off = config.auth.onAuthChanged(load);
    return () => {
      live = false;
      off();
    };
  }, [config]);
  const name = frameDisplayName(profile, sessionUser);
  const avatarUrl =
    avatarOverride ??
    (typeof profile?.avatarUrl === 'string' && profile.avatarUrl ? profile.avatarUrl : null);
  const [avatarOpen, setAvatarOpen] = useState(false);

  const logout = async () => {
    try {
      const result = await config.auth.logout('/');
      if (result === false) throw new Error('');
    } catch (error) {
      toast.error(
        `${t('logoutFailed', { defaultValue: '退出失败，请重试' })}: ${errorText(error)}`,
      );
    }
  };

  const pressGroup = (group: NavGroup) => {
    setPressed({ id: group.id, at: activePath });
    go(group.children[0].path);
  };

  return (
    <div className="talvex-frame" data-testid="app-frame">
      <nav className="talvex-rail" aria-label={config.brand.appName}>
        <button
          type="button"
          className="talvex-rail-home"
          aria-label="回到主页"
          title="回到主页"
          onClick={() => go('/')}
        >
          <TalvexLogo size={36} />
        </button>
        <div className="talvex-rail-groups">
          {groups.map((group) => (
            <button
              key={group.id}
              type="button"
              className="talvex-rail-group"
              aria-current={group.id === currentId ? 'true' : undefined}
              data-group={group.id}
              title={t(group.labelKey)}
              onClick={() => pressGroup(group)}
            >
              <NavIcon name={group.icon} size={20} />
              <span
                className="talvex-rail-group-label"
                style={{ fontSize: railLabelSize(t(group.labelKey)) }}
              >
                {t(group.labelKey)}
              </span>
            </button>
          ))}
        </div>
        <Menu position="right-end" offset={10} withinPortal shadow="md" width={180}>
          <Menu.Target>
            <button
              type="button"
              className="talvex-rail-avatar"
              aria-label={name}
              title={name}
              data-testid="user-avatar"
            >
              <Avatar url={avatarUrl} name={name} size={36} />
            </button>
          </Menu.Target>
          <Menu.Dropdown aria-label="用户菜单">
            <Menu.Label>{name}</Menu.Label>
            <Menu.Item
              leftSection={<IconUserCircle size={15} />}
              onClick={() => setAvatarOpen(true)}
            >
              {t('avatar.change', { defaultValue: '更换头像' })}
            </Menu.Item>
            <Menu.Item
              color="red"
              leftSection={<IconLogout size={15} />}
              onClick={() => void logout()}
            >
              {t('logout')}
            </Menu.Item>
          </Menu.Dropdown>
        </Menu>
      </nav>

      {current && current.children.length > 1 && (
        <aside className="talvex-side-panel" key={current.id} aria-label={t(current.labelKey)}>
          <div className="talvex-side-heading">{t(current.labelKey)}</div>
          <div className="talvex-side-items">
            {current.children.map((item) => (
              <button
                key={item.key}
                type="button"
                className="talvex-side-item"
                aria-current={itemMatches(item.path, location) ? 'page' : undefined}
                onClick={() => go(item.path)}
              >
                <NavIcon name={item.icon} size={15} />
                <span>{t(item.labelKey)}</span>
              </button>
            ))}
          </div>
        </aside>
      )}

      <div className="talvex-frame-main">
        <header className="talvex-header">
          <span className="talvex-header-brand">{config.brand.appName}</span>
          <nav className="talvex-crumbs" aria-label="breadcrumb">
            <ol>
              {crumbs.map((crumb, i) => {
                const last = i === crumbs.length - 1;
                return (
                  <li key={i}>
                    {i > 0 && <span aria-hidden>›</span>}
                    <button
                      type="button"
                      className="talvex-crumb"
                      aria-current={last ? 'page' : undefined}
                      disabled={!crumb.path}
                      onClick={() => crumb.path && go(crumb.path)}
                    >
                      {crumb.label}
                    </button>
                  </li>
                );
              })}
            </ol>
          </nav>
          <div className="talvex-header-end">
            <UpdateIndicator
              productId={config.updates.productId}
              accent={ACCENT}
            />
            <NotificationBell
              adapter={config.notifications.adapter}
              accent={ACCENT}
              mutedColor={MUTED}
              onOpenLink={go}
            />
            <ThemeSwitch />
          </div>
        </header>
        <TabStrip />
        <main className="talvex-frame-panels">{children}</main>
      </div>

      <AvatarDialog
        opened={avatarOpen}
        onClose={() => setAvatarOpen(false)}
        currentUrl={avatarUrl}
        initial={avatarInitial(name)}
        savePreset={config.identityApi.savePreset}
        upload={config.identityApi.upload}
        onSaved={(url) => setAvatarOverride(url)}
      />
    </div>
  );
}

export default AppFrame;
