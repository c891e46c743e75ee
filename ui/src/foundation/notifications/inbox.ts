// The inbox in the query cache: the unread count and the lists the bell and the center show. The
// one event stream writes what it hears into these entries, and the inbox actions change them in
// place once the server has accepted the change.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import {
  notificationEndpoints,
  notificationKeys,
  type ListOptions,
  type Notification,
  type NotificationList,
} from '../api/catalogue/notifications';
import { invalidateAfter } from '../api/endpoint';
import type { NotificationAdapter } from './adapter';
import { pushTop } from './model';

/** The bell's popover: the latest 20 (pushes add up to 50). */
export const POPOVER_LIST: ListOptions = { limit: 20 };
/** The notification center: the latest 100. */
export const CENTER_LIST: ListOptions = { limit: 100 };

const EMPTY: NotificationList = { data: [], total: 0, unread: 0 };

/** Changes every cached list (those not yet loaded stay unloaded). */
function updateLists(client: QueryClient, change: (items: Notification[]) => Notification[]) {
  client.setQueriesData<NotificationList>({ queryKey: notificationKeys.lists }, (list) =>
    list ? { ...list, data: change(list.data) } : list,
  );
}

function updateUnread(client: QueryClient, change: (count: number) => number) {
  client.setQueryData<number>(notificationKeys.unread, (count) => change(count ?? 0));
}

/** The unread count, asked at mount and every `pollMs`; a failure keeps the count. */
export function useUnreadCount(adapter: NotificationAdapter, pollMs: number): number {
  const query = useQuery({
    queryKey: notificationKeys.unread,
    queryFn: () => adapter.unreadCount(),
    refetchInterval: pollMs,
    retry: false,
  });
  return query.data ?? 0;
}

/**
 * One stream for the life of the caller: counts and new notifications go into the cache (the
 * popover's list holds pushes even before it was first opened); `onNew` hears each notification.
 */
export function useInboxStream(
  adapter: NotificationAdapter,
  onNew: (n: Notification) => void,
): void {
  const client = useQueryClient();
  useEffect(() => {
    let live = true;
    const close = adapter.subscribe({
      onUnread: (count) => live && client.setQueryData(notificationKeys.unread, count),
      onNotification: (n) => {
        if (!live) return;
        const popover = notificationKeys.list(POPOVER_LIST);
        if (!client.getQueryData(popover)) client.setQueryData(popover, EMPTY);
        updateLists(client, (items) => pushTop(items, n));
        onNew(n);
      },
    });
    return () => {
      live = false;
      close();
    };
  }, [adapter, client, onNew]);
}

/** A list of the inbox: fetched on demand (`enabled: false`) or on mount. */
export function useInboxList(
  adapter: NotificationAdapter,
  options: ListOptions,
  { onDemand = false }: { onDemand?: boolean } = {},
) {
  return useQuery({
    queryKey: notificationKeys.list(options),
    queryFn: () => adapter.list(options),
    enabled: !onDemand,
    retry: false,
    // A closed center forgets its list: opening it again shows the server's list afresh.
    gcTime: onDemand ? undefined : 0,
  });
}

/** The inbox actions; each changes the cache only after the server accepted it. */
export function useInboxActions(adapter: NotificationAdapter) {
  const client = useQueryClient();
  const e = notificationEndpoints;
  return {
    /** False when the server refused. */
    markRead: async (n: Notification): Promise<boolean> => {
      if (n.isRead) return true;
      try {
        await adapter.markRead(n.id);
      } catch {
        return false;
      }
      updateLists(client, (items) => items.map((x) => (x.id === n.id ? { ...x, isRead: true } : x)));
      updateUnread(client, (count) => Math.max(0, count - 1));
      void invalidateAfter(client, e.markRead);
      return true;
    },
    markAllRead: async (): Promise<boolean> => {
      try {
        await adapter.markAllRead();
      } catch {
        return false;
      }
      updateLists(client, (items) => items.map((x) => ({ ...x, isRead: true })));
      updateUnread(client, () => 0);
      void invalidateAfter(client, e.markAllRead);
      return true;
    },
    clear: async (): Promise<boolean> => {
      try {
        await adapter.clear();
      } catch {
        return false;
      }
      updateLists(client, () => []);
      updateUnread(client, () => 0);
      void invalidateAfter(client, e.clear);
      return true;
    },
    remove: async (id: string): Promise<boolean> => {
      try {
        await adapter.remove(id);
      } catch {
        return false;
      }
      updateLists(client, (items) => items.filter((x) => x.id !== id));
      void invalidateAfter(client, e.remove);
      return true;
    },
  };
}
