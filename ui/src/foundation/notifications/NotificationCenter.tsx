// The notification center: a modal with the latest 100 notifications, filter chips, a detail pane
// and the inbox actions. Every change waits for the server; a failure changes nothing.
import { Portal } from '@mantine/core';
import { IconBell, IconInbox, IconTrash, IconX } from '@tabler/icons-react';
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import type { NotificationAdapter } from './adapter';
import { CENTER_LIST, useInboxActions, useInboxList } from './inbox';
import { CategoryChip, NotificationItem, useNotificationTexts } from './NotificationItem';
import { categoryOf, dotColor, isAlert, type Category, type Notification } from './model';

type Filter = 'all' | 'unread' | 'alert';

export interface NotificationCenterProps {
  adapter: NotificationAdapter;
  opened: boolean;
  /** Selected when the center opens (or nothing). */
  selectedId: string | null;
  /** Shown as the selection when the list does not hold it (a card pushed a moment ago). */
  selectedFallback?: Notification | null;
  onClose: () => void;
  accent: string;
  categories: Map<string, Category>;
  /** Opens an in-app destination from a notification's `link`. */
  onOpenLink?: (path: string) => void;
  onAction?: (n: Notification) => void;
}

const DETAIL_HIDDEN = new Set(['link', 'url']);

function valueText(v: unknown): string {
  if (v === null || v === undefined) return '';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

export function NotificationCenter(props: NotificationCenterProps) {
  if (!props.opened) return null;
  return <CenterPanel {...props} />;
}

function CenterPanel({
  adapter,
  selectedId,
  selectedFallback,
  onClose,
  accent,
  categories,
  onOpenLink,
  onAction,
}: NotificationCenterProps) {
  const tx = useNotificationTexts();
  // Loaded when the center opens; the bell's stream adds what arrives while it is open.
  const list = useInboxList(adapter, CENTER_LIST);
  const items = useMemo(() => list.data?.data ?? [], [list.data]);
  const loading = list.isPending;
  const actions = useInboxActions(adapter);
  const [selection, setSelection] = useState<string | null>(selectedId);
  const [filter, setFilter] = useState<Filter>('all');
  const [now] = useState(() => Date.now());
  const fallback = useRef(selectedFallback ?? null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const unread = items.filter((n) => !n.isRead).length;
  const alerts = items.filter(isAlert).length;
  const shown = useMemo(
    () =>
      filter === 'unread'
        ? items.filter((n) => !n.isRead)
        : filter === 'alert'
          ? items.filter(isAlert)
          : items,
    [items, filter],
  );
  const selected =
    selection === null
      ? null
      : (items.find((n) => n.id === selection) ??
        (fallback.current?.id === selection ? fallback.current : null));

  const markRead = async (n: Notification) => {
    if (n.isRead || !(await actions.markRead(n))) return;
    if (fallback.current?.id === n.id) fallback.current = { ...n, isRead: true };
  };

  const press = (n: Notification) => {
    setSelection(n.id);
    void markRead(n);
  };

  const markAll = () => void actions.markAllRead();

  const clearAll = async () => {
    if (!(await actions.clear())) return;
    setSelection(null);
    fallback.current = null;
  };

  const remove = async (id: string) => {
    if (!(await actions.remove(id))) return;
    if (fallback.current?.id === id) fallback.current = null;
    setSelection((s) => (s === id ? null : s));
  };

  const onOverlay = (e: MouseEvent) => {
    if (e.target === e.currentTarget) onClose();
  };

  const link = selected ? valueText(selected.data?.link) || valueText(selected.data?.url) : '';
  const inApp = link.startsWith('/') && !link.startsWith('//');
  const detailEntries = selected?.data
    ? Object.entries(selected.data).filter(([k]) => !DETAIL_HIDDEN.has(k))
    : [];

  const chip = (key: Filter, label: string, count: number) => (
    <button
      type="button"
      className="talvex-nf-filter"
      aria-pressed={filter === key}
      onClick={() => setFilter(key)}
    >
      {label} {count}
    </button>
  );

  return (
    <Portal>
      <div
        className="talvex-nf-center-overlay"
        onMouseDown={onOverlay}
        data-testid="notification-center-overlay"
      >
        <div
          className="talvex-nf-center"
          role="dialog"
          aria-modal="true"
          aria-label={tx('center')}
          style={{ ['--talvex-bell-accent' as string]: accent }}
        >
          <div className="talvex-nf-center-head">
            <span className="talvex-nf-center-icon">
              <IconBell size={18} />
            </span>
            <div>
              <div className="talvex-nf-title">{tx('center')}</div>
              <div className="talvex-nf-center-sub">
                {unread > 0 ? `${unread} ${tx('unread')}` : tx('allCaughtUp')}
              </div>
            </div>
            <span style={{ flex: 1 }} />
            <button
              type="button"
              className="talvex-nf-btn"
              disabled={unread === 0}
              onClick={() => void markAll()}
            >
              {tx('markAllRead')}
            </button>
            <button
              type="button"
              className="talvex-nf-btn"
              data-danger="true"
              disabled={items.length === 0}
              onClick={() => void clearAll()}
            >
              {tx('clearAll')}
            </button>
            <button
              type="button"
              className="talvex-nf-btn"
              aria-label={tx('close')}
              onClick={onClose}
            >
              <IconX size={14} />
            </button>
          </div>
          <div className="talvex-nf-chips">
            {chip('all', tx('all'), items.length)}
            {chip('unread', tx('unread'), unread)}
            {chip('alert', tx('alertTab'), alerts)}
          </div>
          <div className="talvex-nf-center-main" data-detail={selected ? 'true' : 'false'}>
            <div className="talvex-nf-center-list">
              {loading ? (
                <div className="talvex-nf-empty">{tx('loading')}</div>
              ) : shown.length === 0 ? (
                <div className="talvex-nf-empty">
                  <IconInbox size={28} stroke={1.4} />
                  {tx('noNotifications')}
                </div>
              ) : (
                shown.map((n) => (
                  <div className="talvex-nf-row" key={n.id}>
                    <NotificationItem
                      n={n}
                      accent={accent}
                      categories={categories}
                      lines={1}
                      selected={n.id === selection}
                      onPress={press}
                      now={now}
                    />
                    <button
                      type="button"
                      className="talvex-nf-delete"
                      aria-label={`${tx('delete')} ${n.title}`}
                      onClick={() => void remove(n.id)}
                    >
                      <IconTrash size={14} />
                    </button>
                  </div>
                ))
              )}
            </div>
            {selected && (
              <div className="talvex-nf-detail" data-testid="notification-detail">
                <div className="talvex-nf-line">
                  <span
                    className="talvex-nf-dot"
                    style={{ background: dotColor(selected, accent), marginTop: 0 }}
                  />
                  <CategoryChip category={categoryOf(selected, categories)} />
                  <span className="talvex-nf-time">
                    {Number.isFinite(Date.parse(selected.createdAt))
                      ? new Date(selected.createdAt).toLocaleString()
                      : ''}
                  </span>
                </div>
                <h3 className="talvex-nf-detail-title">{selected.title}</h3>
                <div className="talvex-nf-detail-body">{selected.body}</div>
                {detailEntries.length > 0 && (
                  <table>
                    <tbody>
                      {detailEntries.map(([k, v]) => (
                        <tr key={k}>
                          <th>{k}</th>
                          <td>{valueText(v)}</td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                )}
                <div className="talvex-nf-actions">
                  {link &&
                    (inApp && onOpenLink ? (
                      <button
                        type="button"
                        className="talvex-nf-btn"
                        style={{ color: accent }}
                        onClick={() => {
                          onOpenLink(link);
                          onClose();
                        }}
                      >
                        {tx('goTo')}
                      </button>
                    ) : (
                      <a className="talvex-nf-btn" style={{ color: accent }} href={link}>
                        {tx('goTo')}
                      </a>
                    ))}
                  {onAction && selected.data?.action !== undefined && (
                    <button
                      type="button"
                      className="talvex-nf-btn"
                      onClick={() => onAction(selected)}
                    >
                      {tx('viewDetails')}
                    </button>
                  )}
                  <button
                    type="button"
                    className="talvex-nf-btn"
                    onClick={() => void remove(selected.id)}
                  >
                    {tx('delete')}
                  </button>
                  <button
                    type="button"
                    className="talvex-nf-btn"
                    onClick={() => setSelection(null)}
                  >
                    {tx('close')}
                  </button>
                </div>
              </div>
            )}
          </div>
        </div>
      </div>
    </Portal>
  );
}
