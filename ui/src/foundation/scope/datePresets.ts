// Presets of the date range control and the rule for a custom range.
import { addDays, daysBetween, firstOfMonth, isValidDate, todayIn, type DateRange } from './dates';

export type PresetKey =
  'today' | 'yesterday' | '7d' | '14d' | '30d' | 'month' | 'last_month' | 'ytd' | 'custom';

/** The presets the scope bar and the dashboard offer, in order. */
export const SCOPE_PRESETS: readonly PresetKey[] = [
  'yesterday',
  '7d',
  '14d',
  '30d',
  'month',
  'custom',
];

/** At most this many days, counted inclusively. */
export const MAX_RANGE_DAYS = 366;

export function presetRange(key: PresetKey, timeZone: string, now?: Date): DateRange | null {
  const t = todayIn(timeZone || 'UTC', now);
  switch (key) {
    case 'today':
      return { from: t, to: t };
    case 'yesterday':
      return { from: addDays(t, -1), to: addDays(t, -1) };
    case '7d':
    case '14d':
    case '30d': {
      const n = Number.parseInt(key, 10);
      return { from: addDays(t, -n), to: addDays(t, -1) };
    }
    case 'month':
      return { from: firstOfMonth(t), to: t };
    case 'last_month': {
      const last = addDays(firstOfMonth(t), -1);
      return { from: firstOfMonth(last), to: last };
    }
    case 'ytd':
      return { from: `${t.slice(0, 4)}-01-01`, to: t };
    default:
      return null;
  }
}

/** The first of the given presets whose range equals the current one, else `custom`. */
export function currentPreset(
  range: DateRange,
  timeZone: string,
  presets: readonly PresetKey[] = SCOPE_PRESETS,
  now?: Date,
): PresetKey {
  for (const key of presets) {
    const r = presetRange(key, timeZone, now);
    if (r && r.from === range.from && r.to === range.to) return key;
  }
  return 'custom';
}

export function isValidCustomRange(from: string, to: string): boolean {
  if (!isValidDate(from) || !isValidDate(to)) return false;
  const span = daysBetween(from, to);
  return span >= 0 && span < MAX_RANGE_DAYS;
}

export type Lang = 'zh' | 'en';

export const langOf = (language: string | undefined): Lang =>
  (language ?? 'zh').toLowerCase().startsWith('zh') ? 'zh' : 'en';

const LABELS: Record<PresetKey, Record<Lang, string>> = {
  today: { zh: '站点今日', en: 'Site today' },
  yesterday: { zh: '昨天', en: 'Yesterday' },
  '7d': { zh: '近 7 天', en: 'Last 7 days' },
  '14d': { zh: '近 14 天', en: 'Last 14 days' },
  '30d': { zh: '近 30 天', en: 'Last 30 days' },
  month: { zh: '本月', en: 'This month' },
  last_month: { zh: '上月', en: 'Last month' },
  ytd: { zh: '今年', en: 'YTD' },
  custom: { zh: '自定义', en: 'Custom' },
};

export const presetLabel = (key: PresetKey, lang: Lang) => LABELS[key][lang];

export const DATE_TEXTS = {
  zh: {
    section: '日期与时区',
    period: '统计周期',
    start: '开始日期',
    end: '结束日期',
    joiner: '至',
    apply: '应用日期',
    rangeButton: '日期范围',
    invalid: (max: number) => `请选择不超过 ${max} 天的有效日期范围`,
    caption: ' · 站点报表日期；近 N 天为已结束的自然日',
  },
  en: {
    section: 'Date and timezone',
    period: 'Reporting period',
    start: 'Start date',
    end: 'End date',
    joiner: 'to',
    apply: 'Apply dates',
    rangeButton: 'Date range',
    invalid: (max: number) => `Choose a valid range of at most ${max} days`,
    caption: ' · Source report dates; last N days are completed calendar days',
  },
} as const;
