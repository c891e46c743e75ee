export { toast, errorText, ToastHost, TOAST_LIMIT } from './toast';
export type { ToastKind } from './toast';
export { createNotificationAdapter, notificationAdapter, openStream } from './adapter';
export type { NotificationAdapter } from './adapter';
export { NotificationBell } from './NotificationBell';
export { NotificationCenter } from './NotificationCenter';
export * from './model';
