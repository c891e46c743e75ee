import { useTranslation } from 'react-i18next';
import {
  categoryOf,
  dotColor,
  NOTIFICATION_TEXTS,
  relativeTime,
  type Category,
  type Notification,
} from './model';

export type NotificationText = (key: keyof typeof NOTIFICATION_TEXTS) => string;

/** Texts of the notification components: `common` keys with their Chinese defaults. */
export function useNotificationTexts(): NotificationText {
  const { t } = useTranslation('common');
  return (key) => {
    const defaultValue = NOTIFICATION_TEXTS[key];
    // The center's title is the same key as the bell's, with its own default.
    const k = key === 'center' ? 'notifications' : key;
    const out = t ? t(k, { defaultValue }) : defaultValue;
    return typeof out === 'string' && out !== k ? out : defaultValue;
  };
}

export function CategoryChip({ category }: { category: Category | null }) {
  if (!category) return null;
  return (
    <span className="talvex-nf-chip" style={{ color: category.color, background: category.bg }}>
      {category.fallback}
    </span>
  );
}

export function NotificationItem({
  n,
  accent,
  categories,
  lines,
  selected,
  onPress,
  now,
}: {
  n: Notification;
  accent: string;
  categories: Map<string, Category>;
  lines: 1 | 2;
  selected?: boolean;
  onPress: (n: Notification) => void;
  now: number;
}) {
  return (
    <button
      type="button"
      className="talvex-nf-item"
      data-unread={!n.isRead}
      data-selected={selected ? 'true' : undefined}
      data-notification-id={n.id}
      onClick={() => onPress(n)}
    >
      <span
        className="talvex-nf-dot"
        style={{ background: n.isRead ? 'transparent' : dotColor(n, accent) }}
        aria-hidden
      />
      <span className="talvex-nf-main">
        <span className="talvex-nf-line">
          <span className="talvex-nf-item-title">{n.title}</span>
          <CategoryChip category={categoryOf(n, categories)} />
        </span>
        {n.body && (
          <span className="talvex-nf-body" data-lines={lines}>
            {n.body}
          </span>
        )}
        <span className="talvex-nf-time">{relativeTime(n.createdAt, now)}</span>
      </span>
    </button>
  );
}
