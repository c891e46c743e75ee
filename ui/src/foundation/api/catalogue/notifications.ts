// The notification inbox. The event stream is opened by the notification adapter, which writes
// what it hears into the query cache under these keys.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface Notification {
  id: string;
  title: string;
  body: string;
  category?: string;
  type: string;
  severity?: string;
  isRead: boolean;
  createdAt: string;
  data?: Record<string, unknown>;
}

export interface NotificationList {
  data: Notification[];
  total: number;
  unread: number;
}

export interface ListOptions {
  category?: string;
  unread?: boolean;
  limit?: number;
}

export interface StreamHandlers {
  onNotification?(notification: Notification): void;
  onUnread?(count: number): void;
}

/** The count arrives as a bare number or as `{ count }`. */
export type UnreadAnswer = number | { count?: number } | null;

/** Anything but a finite number (bare or as `count`) is 0. */
export function unreadCountFrom(answer: UnreadAnswer): number {
  if (typeof answer === 'number') return Number.isFinite(answer) ? answer : 0;
  const count = answer?.count;
  return typeof count === 'number' && Number.isFinite(count) ? count : 0;
}

export const notificationKeys = {
  all: ['notifications'] as const,
  list: (options: ListOptions) => ['notifications', 'list', options] as const,
  lists: ['notifications', 'list'] as const,
  unread: ['notifications', 'unread'] as const,
};

// Writes change the cached lists in place (the stream keeps them current); only the count is
// asked again, since the server's count is the one that is right.
const inbox = [notificationKeys.unread];

export const notificationEndpoints = {
  list: endpoint<Partial<NotificationList> | null>()('GET', '/notifications'),
  unreadCount: endpoint<UnreadAnswer>()('GET', '/notifications/unread-count'),
  markRead: endpoint()('PATCH', '/notifications/{id}/read', { invalidates: inbox }),
  markAllRead: endpoint()('POST', '/notifications/read-all', { invalidates: inbox }),
  remove: endpoint()('DELETE', '/notifications/{id}', { invalidates: inbox }),
  clear: endpoint()('DELETE', '/notifications/clear', { invalidates: inbox }),
  /** Server-sent events: `{ kind: "notification" | "unread", payload }` messages. */
  stream: endpoint()('GET', '/notifications/stream'),
};

const e = notificationEndpoints;

export const notificationsApi = {
  list: async (options: ListOptions = {}): Promise<NotificationList> => {
    const answer = await call(e.list, {
      query: optionalQuery([
        ['category', options.category],
        ['unread', options.unread ? true : undefined],
        ['limit', options.limit ?? 20],
      ]),
    });
    return {
      data: Array.isArray(answer?.data) ? answer.data : [],
      total: typeof answer?.total === 'number' ? answer.total : 0,
      unread: typeof answer?.unread === 'number' ? answer.unread : 0,
    };
  },
  unreadCount: async () => unreadCountFrom(await call(e.unreadCount)),
  markRead: (id: string) => call(e.markRead, { params: { id } }),
  markAllRead: () => call(e.markAllRead),
  remove: (id: string) => call(e.remove, { params: { id } }),
  clear: (onlyRead = false) =>
    call(e.clear, { query: onlyRead ? '?onlyRead=true' : '' }),
};
