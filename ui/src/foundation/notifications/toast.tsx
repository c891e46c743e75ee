// Toasts: one host at the top right; pages report outcomes through `toast`. Newer toasts sit on top,
// at most 20 exist, older ones beyond that are dropped. Error and plain toasts stay 4 s, success 2 s,
// loading until replaced; hovering the host pauses every timer.
import { Notifications, notifications, notificationsStore } from '@mantine/notifications';
import { IconCheck, IconX } from '@tabler/icons-react';
import type { ReactNode } from 'react';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Notification.css';
import '@mantine/notifications/styles.css';

export type ToastKind = 'error' | 'success' | 'blank' | 'loading';

export const TOAST_LIMIT = 20;
const DURATION: Record<ToastKind, number | false> = {
  error: 4000,
  success: 2000,
  blank: 4000,
  loading: false,
};

let sequence = 0;

function iconFor(kind: ToastKind): ReactNode {
  if (kind === 'error') return <IconX size={14} stroke={3} />;
  if (kind === 'success') return <IconCheck size={14} stroke={3} />;
  return undefined;
}

const colorFor = (kind: ToastKind) =>
  kind === 'error' ? '#ff4b4b' : kind === 'success' ? '#61d345' : '#363636';

function shape(kind: ToastKind, message: ReactNode) {
  return {
    message,
    loading: kind === 'loading',
    icon: iconFor(kind),
    color: colorFor(kind),
    autoClose: DURATION[kind],
    withCloseButton: false,
    'data-toast-kind': kind,
  };
}

/** Drops the oldest toasts beyond the limit (Mantine would queue them instead). */
function trim() {
  const { notifications: shown, queue } = notificationsStore.getState();
  if (shown.length + queue.length <= TOAST_LIMIT) return;
  notifications.cleanQueue();
}

function show(kind: ToastKind, message: ReactNode, id?: string): string {
  sequence += 1;
  const shownId = notifications.show({ id, priority: sequence, ...shape(kind, message) });
  trim();
  return shownId;
}

export const toast = {
  error: (message: ReactNode, id?: string) => show('error', message, id),
  success: (message: ReactNode, id?: string) => show('success', message, id),
  message: (message: ReactNode, id?: string) => show('blank', message, id),
  loading: (message: ReactNode, id?: string) => show('loading', message, id),
  /** Turns an existing toast (usually a loading one) into another kind. */
  update(id: string, kind: ToastKind, message: ReactNode) {
    const exists = notificationsStore
      .getState()
      .notifications.concat(notificationsStore.getState().queue)
      .some((n) => n.id === id);
    if (exists) notifications.update({ id, ...shape(kind, message) });
    else show(kind, message, id);
  },
  dismiss: (id: string) => notifications.hide(id),
  /**
   * One toast for a running request: the loading text while it runs, then the success text or the
   * failure text built from the error.
   */
  async promise<T>(
    work: Promise<T>,
    texts: { loading: ReactNode; success: ReactNode; error: (error: unknown) => ReactNode },
  ): Promise<T> {
    const id = show('loading', texts.loading);
    try {
      const value = await work;
      toast.update(id, 'success', texts.success);
      return value;
    } catch (error) {
      toast.update(id, 'error', texts.error(error));
      throw error;
    }
  },
};

/** The error's own message, or the page's text when it has none. */
export function errorText(error: unknown, fallback = ''): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  if (
    error &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
  ) {
    const m = (error as { message: string }).message;
    if (m) return m;
  }
  return fallback;
}

/** The single toast host; the app places it once beside the page tree. */
export function ToastHost() {
  return (
    <Notifications
      position="top-right"
      limit={TOAST_LIMIT}
      containerWidth={350}
      zIndex={10000}
      pauseResetOnHover="all"
      allowDragDismiss={false}
      transitionDuration={250}
      styles={{
        notification: {
          background: '#fff',
          color: '#363636',
          borderRadius: 8,
          maxWidth: 350,
          boxShadow: '0 3px 10px rgba(0,0,0,0.1), 0 3px 3px rgba(0,0,0,0.05)',
          marginBottom: 8,
        },
      }}
    />
  );
}
