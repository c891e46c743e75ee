// The notification adapter: REST calls through the request core and the server-sent event stream.
import { buildUrl, streamConfig } from '../api/request';
import { fillPath } from '../api/endpoint';
import {
  notificationEndpoints,
  notificationsApi,
  type ListOptions,
  type Notification,
  type NotificationList,
  type StreamHandlers,
} from '../api/catalogue/notifications';

export interface NotificationAdapter {
  list(options?: ListOptions): Promise<NotificationList>;
  unreadCount(): Promise<number>;
  markRead(id: string): Promise<void>;
  markAllRead(): Promise<void>;
  remove(id: string): Promise<void>;
  clear(onlyRead?: boolean): Promise<void>;
  subscribe(handlers: StreamHandlers): () => void;
}

type EventSourceCtor = new (url: string, init?: EventSourceInit) => EventSource;

export interface StreamOptions {
  /** The API base ("…/api/v1"); a bare origin gets the prefix. */
  base: string;
  tokenProvider: () => string | null | undefined | Promise<string | null | undefined>;
  /** The platform's EventSource; without one only polling updates the count. */
  EventSourceImpl?: EventSourceCtor | null;
  /** First wait before reopening a stream the platform gave up on; doubles up to 30 s. */
  reopenBaseMs?: number;
}

const CLOSED = 2;

/** Parses one stream message; anything that is not a known JSON event is ignored. */
export function dispatchStreamMessage(data: unknown, handlers: StreamHandlers): void {
  if (typeof data !== 'string') return;
  let message: { kind?: unknown; payload?: unknown } | null;
  try {
    message = JSON.parse(data);
  } catch {
    return;
  }
  if (!message || typeof message !== 'object') return;
  if (message.kind === 'notification') {
    const n = message.payload as Notification | null;
    if (n && typeof n === 'object' && n.id !== undefined && n.id !== null)
      handlers.onNotification?.({ ...n, id: String(n.id) });
  } else if (message.kind === 'unread') {
    const count = (message.payload as { count?: unknown } | null)?.count;
    handlers.onUnread?.(typeof count === 'number' && Number.isFinite(count) ? count : 0);
  }
}

/**
 * Opens the stream with the token of the moment. A dropped connection is retried by the event
 * source itself with the same address; a refused one (say the token expired meanwhile) ends in the
 * closed state, where the platform never retries, so a new source is opened with a fresh token.
 */
export function openStream(options: StreamOptions, handlers: StreamHandlers): () => void {
  const ES =
    options.EventSourceImpl === undefined
      ? typeof EventSource === 'undefined'
        ? null
        : EventSource
      : options.EventSourceImpl;
  const base = options.reopenBaseMs ?? 1000;
  let closed = false;
  let source: EventSource | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let failures = 0;

  const open = async () => {
    let token: string | null = null;
    try {
      token = (await options.tokenProvider()) ?? null;
    } catch {
      token = null;
    }
    if (closed || !ES) return;
    const url =
      buildUrl(options.base, fillPath(notificationEndpoints.stream.path)) +
      (token ? `?access_token=${encodeURIComponent(token)}` : '');
    const es = new ES(url, { withCredentials: true });
    source = es;
    es.onopen = () => {
      failures = 0;
    };
    es.onmessage = (event: MessageEvent) => {
      if (!closed) dispatchStreamMessage(event.data, handlers);
    };
    es.onerror = () => {
      if (closed || es.readyState !== CLOSED) return;
      es.close();
      const wait = Math.min(30_000, base * 2 ** failures);
      failures += 1;
      timer = setTimeout(() => void open(), wait);
    };
  };
  void open();

  return () => {
    closed = true;
    if (timer !== undefined) clearTimeout(timer);
    source?.close();
  };
}

export function createNotificationAdapter(
  stream: Partial<StreamOptions> = {},
): NotificationAdapter {
  const options: StreamOptions = {
    base: stream.base ?? streamConfig.base,
    tokenProvider: stream.tokenProvider ?? streamConfig.tokenProvider,
    EventSourceImpl: stream.EventSourceImpl,
    reopenBaseMs: stream.reopenBaseMs,
  };
  return {
    list: (o) => notificationsApi.list(o),
    unreadCount: () => notificationsApi.unreadCount(),
    markRead: (id) => notificationsApi.markRead(id),
    markAllRead: () => notificationsApi.markAllRead(),
    remove: (id) => notificationsApi.remove(id),
    clear: (onlyRead = false) => notificationsApi.clear(onlyRead),
    subscribe: (handlers) => openStream(options, handlers),
  };
}

/** The adapter the frame uses. */
export const notificationAdapter: NotificationAdapter = createNotificationAdapter();
