// The bell in the header: unread count (polled and pushed), a popover with the latest 20, a pop-up
// card for each new pushed notification and the notification center.
import { Popover, Portal } from '@mantine/core';
import { IconBell } from '@tabler/icons-react';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { notificationKeys } from '../api/catalogue/notifications';
import type { NotificationAdapter } from './adapter';
import { NotificationCenter } from './NotificationCenter';
import { POPOVER_LIST, useInboxActions, useInboxList, useInboxStream, useUnreadCount } from './inbox';
import { NotificationItem, useNotificationTexts } from './NotificationItem';
import {
  badgeText,
  cardBorderColor,
  categoryTable,
  isAlert,
  SeenIds,
  type Category,
  type Notification,
} from './model';
import '@mantine/core/styles/Popover.css';
import './notifications.css';

export const UNREAD_POLL_MS = 30_000;
export const CARD_MS = 4_500;
const POPOVER_MAX = 50;

export interface NotificationBellProps {
  adapter: NotificationAdapter;
  /** Product action colour. */
  accent: string;
  mutedColor: string;
  onViewAll?: () => void;
  onAction?: (n: Notification) => void;
  /** Opens an in-app `link` of a notification. */
  onOpenLink?: (path: string) => void;
  categories?: readonly Category[];
  pollMs?: number;
  cardMs?: number;
}

function PopupCard({
  n,
  accent,
  onPress,
}: {
  n: Notification;
  accent: string;
  onPress: () => void;
}) {
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      onPress();
    }
  };
  return (
    <Portal>
      <div
        key={n.id}
        className="talvex-nf-card"
        role="button"
        tabIndex={0}
        data-testid="notification-card"
        style={{ ['--talvex-card-accent' as string]: cardBorderColor(n, accent) }}
        onClick={onPress}
        onKeyDown={onKey}
      >
        <div className="talvex-nf-card-title">{n.title}</div>
        {n.body && <div className="talvex-nf-card-body">{n.body}</div>}
      </div>
    </Portal>
  );
}

export function NotificationBell({
  adapter,
  accent,
  mutedColor,
  onViewAll,
  onAction,
  onOpenLink,
  categories: extraCategories,
  pollMs = UNREAD_POLL_MS,
  cardMs = CARD_MS,
}: NotificationBellProps) {
  const tx = useNotificationTexts();
  const categories = useMemo(() => categoryTable(extraCategories), [extraCategories]);
  const count = useUnreadCount(adapter, pollMs);
  const popoverList = useInboxList(adapter, POPOVER_LIST, { onDemand: true });
  const items = useMemo(() => (popoverList.data?.data ?? []).slice(0, POPOVER_MAX), [popoverList.data]);
  const actions = useInboxActions(adapter);
  const client = useQueryClient();
  const [card, setCard] = useState<Notification | null>(null);
  const [popoverOpen, setPopoverOpen] = useState(false);
  const [tab, setTab] = useState<'msg' | 'alert'>('msg');
  const [center, setCenter] = useState<{
    opened: boolean;
    id: string | null;
    fallback: Notification | null;
  }>({
    opened: false,
    id: null,
    fallback: null,
  });
  const seen = useRef(new SeenIds(500));
  const [now, setNow] = useState(() => Date.now());

  // One stream for the life of the bell; each notification announced once by a card.
  const announce = useCallback((n: Notification) => {
    if (seen.current.add(n.id)) setCard(n);
  }, []);
  useInboxStream(adapter, announce);

  // A card stays 4.5 s; a newer one replaces it and starts the time again.
  useEffect(() => {
    if (!card) return;
    const timer = setTimeout(() => setCard(null), cardMs);
    return () => clearTimeout(timer);
  }, [card, cardMs]);

  const openPopover = (open: boolean) => {
    setPopoverOpen(open);
    if (!open) return;
    setNow(Date.now());
    setTab('msg');
    // The list's answer also carries the unread count.
    void popoverList.refetch().then(({ data, isError }) => {
      if (data && !isError) client.setQueryData(notificationKeys.unread, data.unread);
    });
  };

  const openCenter = (id: string | null, fallback: Notification | null = null) => {
    setPopoverOpen(false);
    if (onViewAll && id === null) {
      onViewAll();
      return;
    }
    setCenter({ opened: true, id, fallback });
  };

  const markRead = (n: Notification) => void actions.markRead(n);

  const pressItem = (n: Notification) => {
    markRead(n);
    openCenter(n.id, n);
  };

  const pressCard = () => {
    if (!card) return;
    const n = card;
    setCard(null);
    markRead(n);
    openCenter(n.id, { ...n, isRead: true });
  };

  const markAllRead = () => void actions.markAllRead();

  const closeCenter = useCallback(() => setCenter((c) => ({ ...c, opened: false })), []);

  const hasAlerts = items.some(isAlert);
  const shown = hasAlerts
    ? items.filter((n) => (tab === 'alert' ? isAlert(n) : !isAlert(n)))
    : items;
  const vars = {
    ['--talvex-bell-accent' as string]: accent,
    ['--talvex-bell-muted' as string]: mutedColor,
  };

  return (
    <>
      <Popover
        opened={popoverOpen}
        onChange={openPopover}
        position="bottom-end"
        width={392}
        shadow="lg"
        withinPortal
        zIndex={8000}
      >
        <Popover.Target>
          <button
            type="button"
            className="talvex-bell"
            aria-label={tx('notifications')}
            style={vars}
            onClick={() => openPopover(!popoverOpen)}
            data-testid="notification-bell"
          >
            <IconBell size={18} />
            {count > 0 && (
              <span className="talvex-bell-badge" data-testid="notification-badge">
                {badgeText(count)}
              </span>
            )}
          </button>
        </Popover.Target>
        <Popover.Dropdown className="talvex-nf-popover" style={vars}>
          <div className="talvex-nf-head">
            <IconBell size={16} color={accent} />
            <span className="talvex-nf-title">{tx('notifications')}</span>
            {count > 0 && <span className="talvex-nf-pill">{badgeText(count)}</span>}
            <button type="button" className="talvex-nf-linkbtn" onClick={markAllRead}>
              {tx('markAllRead')}
            </button>
          </div>
          {hasAlerts && (
            <div className="talvex-nf-tabs" role="tablist">
              <button
                type="button"
                role="tab"
                className="talvex-nf-tab"
                aria-selected={tab === 'msg'}
                onClick={() => setTab('msg')}
              >
                {tx('msgTab')}
              </button>
              <button
                type="button"
                role="tab"
                className="talvex-nf-tab"
                aria-selected={tab === 'alert'}
                onClick={() => setTab('alert')}
              >
                {tx('alertTab')}
              </button>
            </div>
          )}
          <div className="talvex-nf-list">
            {shown.length === 0 ? (
              <div className="talvex-nf-empty">{tx('noNotifications')}</div>
            ) : (
              shown.map((n) => (
                <NotificationItem
                  key={n.id}
                  n={n}
                  accent={accent}
                  categories={categories}
                  lines={2}
                  onPress={pressItem}
                  now={now}
                />
              ))
            )}
          </div>
          <button type="button" className="talvex-nf-foot" onClick={() => openCenter(null)}>
            {tx('viewAll')}
          </button>
        </Popover.Dropdown>
      </Popover>
      {card && <PopupCard key={card.id} n={card} accent={accent} onPress={pressCard} />}
      <NotificationCenter
        adapter={adapter}
        opened={center.opened}
        selectedId={center.id}
        selectedFallback={center.fallback}
        onClose={closeCenter}
        accent={accent}
        categories={categories}
        onOpenLink={onOpenLink}
        onAction={onAction}
      />
    </>
  );
}
