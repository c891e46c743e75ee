// Pure rules of the notification components: kinds, categories, colours, relative times, the
// de-duplicated list and the bounded memory of ids already announced.
import type { Notification } from '../api/catalogue/notifications';

export type { Notification };

export interface Category {
  key: string;
  labelKey?: string;
  fallback: string;
  color: string;
  bg: string;
}

/** One row per product area of the family; a caller's row replaces a built-in row with its key. */
export const BUILTIN_CATEGORIES: readonly Category[] = [
  { key: 'ads', fallback: '广告', color: '#db2777', bg: '#FDF2F8' },
  { key: 'seller', fallback: '店铺', color: '#2563eb', bg: '#EFF6FF' },
  { key: 'launcher', fallback: '平台', color: '#7c3aed', bg: '#F5F3FF' },
  { key: 'system', fallback: '系统', color: '#475569', bg: '#F1F5F9' },
];

export function categoryTable(extra: readonly Category[] = []): Map<string, Category> {
  const table = new Map(BUILTIN_CATEGORIES.map((c) => [c.key, c]));
  for (const c of extra) table.set(c.key, c);
  return table;
}

/** By `category`, else by `type`, else by the part of `type` before its first ".". */
export function categoryOf(n: Notification, table: Map<string, Category>): Category | null {
  if (n.category && table.has(n.category)) return table.get(n.category)!;
  const type = typeof n.type === 'string' ? n.type : '';
  if (type && table.has(type)) return table.get(type)!;
  const dot = type.indexOf('.');
  if (dot >= 0 && table.has(type.slice(0, dot))) return table.get(type.slice(0, dot))!;
  return null;
}

export const isAlert = (n: Notification) => n.severity === 'warning' || n.severity === 'critical';

/** Dots in lists and the detail. */
export function dotColor(n: Notification, accent: string): string {
  if (n.severity === 'critical') return '#ef4444';
  if (n.severity === 'warning') return '#f59e0b';
  return accent;
}

/** Left border of the pop-up card. */
export function cardBorderColor(n: Notification, accent: string): string {
  if (n.severity === 'critical') return '#dc2626';
  if (n.severity === 'warning') return '#ea580c';
  return accent;
}

export const badgeText = (count: number) => (count > 99 ? '99+' : String(count));

/** "刚刚", minutes, hours or days ago (rounded down); nothing for no or unreadable date. */
export function relativeTime(createdAt: unknown, now: number = Date.now()): string {
  if (createdAt === null || createdAt === undefined || createdAt === '') return '';
  const t = typeof createdAt === 'number' ? createdAt : Date.parse(String(createdAt));
  if (!Number.isFinite(t)) return '';
  const seconds = (now - t) / 1000;
  if (seconds < 60) return '刚刚';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  return `${Math.floor(hours / 24)} 天前`;
}

/** Puts a notification on top, dropping an older entry with its id, keeping at most `max`. */
export function pushTop(
  list: readonly Notification[],
  n: Notification,
  max = Infinity,
): Notification[] {
  const out = [n, ...list.filter((x) => x.id !== n.id)];
  return out.length > max ? out.slice(0, max) : out;
}

/** Ids already announced, forgetting the oldest beyond `capacity`. */
export class SeenIds {
  private readonly ids = new Set<string>();
  constructor(private readonly capacity = 500) {}

  /** True when the id is new (and remembers it). */
  add(id: string): boolean {
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    if (this.ids.size > this.capacity) {
      const oldest = this.ids.values().next().value as string;
      this.ids.delete(oldest);
    }
    return true;
  }

  has(id: string) {
    return this.ids.has(id);
  }

  get size() {
    return this.ids.size;
  }
}

/** Texts of the notification components: `common` keys with these defaults. */
export const NOTIFICATION_TEXTS = {
  notifications: '消息',
  center: '消息中心',
  msgTab: '消息',
  alertTab: '预警',
  markAllRead: '全部已读',
  noNotifications: '暂无消息',
  viewAll: '查看全部 →',
  loading: '加载中…',
  unread: '未读',
  allCaughtUp: '已全部读完',
  clearAll: '清空',
  all: '全部',
  goTo: '前往处理',
  delete: '删除',
  close: '关闭',
  viewDetails: '查看详情',
} as const;
