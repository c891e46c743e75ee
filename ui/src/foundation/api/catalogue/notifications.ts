// The notification inbox: REST calls and the server-sent event stream.
import { buildUrl, request, streamConfig } from '../request';
import { optionalQuery, seg } from '../query';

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

/** A bare number or `{ count }`; anything else is 0. */
export function unreadCountFrom(answer: unknown): number {
  if (typeof answer === 'number' && Number.isFinite(answer)) return answer;
  const count = (answer as { count?: unknown } | null)?.count;
  return typeof count === 'number' && Number.isFinite(count) ? count : 0;
}

export const notificationsApi = {
  list: async (options: ListOptions = {}): Promise<NotificationList> => {
    const answer = await request<Partial<NotificationList> | null>(
      `/notifications${optionalQuery([
        ['category', options.category],
        ['unread', options.unread ? true : undefined],
        ['limit', options.limit ?? 20],
      ])}`,
    );
    return {
      data: Array.isArray(answer?.data) ? answer.data : [],
      total: typeof answer?.total === 'number' ? answer.total : 0,
      unread: typeof answer?.unread === 'number' ? answer.unread : 0,
    };
  },
  unreadCount: async () => unreadCountFrom(await request<unknown>('/notifications/unread-count')),
  markRead: (id: string) => request<void>(`/notifications/${seg(id)}/read`, { method: 'PATCH' }),
  markAllRead: () => request<void>('/notifications/read-all', { method: 'POST' }),
  remove: (id: string) => request<void>(`/notifications/${seg(id)}`, { method: 'DELETE' }),
  clear: (onlyRead = false) =>
    request<void>(`/notifications/clear${onlyRead ? '?onlyRead=true' : ''}`, { method: 'DELETE' }),
  /** Opens the event stream; the token is taken once, when it opens. Returns the closer. */
  subscribe: (handlers: StreamHandlers): (() => void) => {
    let closed = false;
    let source: EventSource | null = null;
    let token: string | null = null;
    try {
      token = streamConfig.tokenProvider() ?? null;
    } catch {
      token = null;
    }
    if (typeof EventSource !== 'undefined') {
      const url =
        buildUrl(streamConfig.origin, '/notifications/stream') +
        (token ? `?access_token=${encodeURIComponent(token)}` : '');
      source = new EventSource(url, { withCredentials: true });
      source.onmessage = (event: MessageEvent<string>) => {
        if (closed) return;
        let message: { kind?: unknown; payload?: unknown };
        try {
          message = JSON.parse(event.data);
        } catch {
          return;
        }
        if (message?.kind === 'notification' && message.payload && typeof message.payload === 'object') {
          handlers.onNotification?.(message.payload as Notification);
        } else if (message?.kind === 'unread') {
          const count = (message.payload as { count?: unknown } | null)?.count;
          handlers.onUnread?.(typeof count === 'number' ? count : 0);
        }
      };
    }
    return () => {
      closed = true;
      source?.close();
    };
  },
};
