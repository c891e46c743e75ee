// Pure rules of the diagnostics: reading the three list shapes, the reminder form's checks and
// pager, the threshold form, detail rows and money with the right currency symbol.
import type {
  IndicatorRow,
  ListAnswer,
  ReminderForm,
  WarningCounter,
  WarningThresholds,
} from '../../foundation/api/catalogue';
import { WARNING_COUNTERS } from '../../foundation/api/catalogue';
import { currencySymbol } from '../../foundation/i18n/format';

export const PAGE_SIZE = 20;

/** Rows of a list answer: a bare list, {records}, or {data}; anything else is no rows. */
export function listRows<T>(answer: ListAnswer<T> | null | undefined): T[] {
  if (Array.isArray(answer)) return answer;
  if (answer && typeof answer === 'object') {
    if (Array.isArray(answer.records)) return answer.records;
    if (Array.isArray(answer.data)) return answer.data;
  }
  return [];
}

/** The total: the list's length, or `total`, or the length of `records`. */
export function listTotal<T>(answer: ListAnswer<T> | null | undefined): number {
  if (Array.isArray(answer)) return answer.length;
  if (answer && typeof answer === 'object') {
    if (typeof answer.total === 'number') return answer.total;
    if (Array.isArray(answer.records)) return answer.records.length;
    if (Array.isArray(answer.data)) return answer.data.length;
  }
  return 0;
}

export const pageCount = (total: number): number => Math.max(1, Math.ceil(total / PAGE_SIZE));

export const DEFAULT_THRESHOLDS: WarningThresholds = {
  numImpressions: 0.3,
  numClicks: 0.3,
  numCSRT: 0.3,
  numACOS: 0.3,
  absoluteNumImpressions: 1000,
  absoluteNumClicks: 100,
  absoluteNumCSRT: 5,
  absoluteNumACOS: 30,
};

/** Loaded thresholds over the defaults; anything that is not a number keeps its default. */
export function thresholdForm(
  loaded: Partial<Record<string, unknown>> | null | undefined,
): WarningThresholds {
  const out = { ...DEFAULT_THRESHOLDS };
  if (!loaded) return out;
  for (const key of WARNING_COUNTERS) {
    const n = Number(loaded[key]);
    if (
      loaded[key] !== undefined &&
      loaded[key] !== null &&
      loaded[key] !== '' &&
      Number.isFinite(n)
    )
      out[key] = n;
  }
  return out;
}

/** A typed threshold: text that is not a number stores 0. */
export function typedNumber(text: string | number): number {
  const n = typeof text === 'number' ? text : Number(text);
  return Number.isFinite(n) ? n : 0;
}

export const REMINDER_DEFAULTS: ReminderForm = {
  profileid: '',
  campaingsid: '',
  adgroupid: '',
  productadsid: '',
  keywordsid: '',
  targetid: '',
  days: '1',
  quota: 'cost',
  fcondition: 'lg',
  subtrahend: 'last0',
  amount: '100',
};
const OPTIONAL = ['adgroupid', 'productadsid', 'keywordsid', 'targetid'];

/** The error key of a reminder form, or null when it may be sent. */
export function reminderError(form: ReminderForm): string | null {
  if (!form.profileid?.trim() || !form.campaingsid?.trim())
    return 'enter_a_profile_id_and_campaign_id';
  const amount = form.amount?.trim() ?? '';
  if (amount === '' || !Number.isFinite(Number(amount))) return 'threshold_must_be_a_number';
  return null;
}

/** The form as sent: every value as text, optional fields only when typed. */
export function reminderBody(form: ReminderForm): ReminderForm {
  const out: ReminderForm = {};
  for (const [key, value] of Object.entries(form)) {
    if (OPTIONAL.includes(key) && value.trim() === '') continue;
    out[key] = value;
  }
  return out;
}

export interface DetailView {
  object: string;
  profile: string;
  campaign: string;
  current: number | null;
  previous: number | null;
  delta: number | null;
}
const num = (...values: unknown[]): number | null => {
  for (const v of values) if (typeof v === 'number' && Number.isFinite(v)) return v;
  return null;
};
export function detailView(row: IndicatorRow): DetailView {
  return {
    object: row.keyword ?? row.keywordText ?? row.asin ?? row.sku ?? '—',
    profile: row.profileid ?? row.profileId ?? '—',
    campaign: row.campaignName ?? row.campaingsid ?? '—',
    current: num(row.current, row.now),
    previous: num(row.previous, row.compare),
    delta: num(row.delta, row.diff),
  };
}

export const COUNTER_LABELS: Record<WarningCounter, { key: string; danger: boolean }> = {
  numImpressions: { key: 'impressions_decrease', danger: false },
  numClicks: { key: 'clicks_decrease', danger: false },
  numCSRT: { key: 'conversion_rate_decrease', danger: true },
  numACOS: { key: 'acos_increase', danger: true },
  absoluteNumImpressions: { key: 'absolute_impressions_decrease', danger: false },
  absoluteNumClicks: { key: 'absolute_clicks_decrease', danger: false },
  absoluteNumCSRT: { key: 'absolute_conversion_rate_decrease', danger: true },
  absoluteNumACOS: { key: 'absolute_acos_increase', danger: true },
};

/** Money with the symbol of its currency ("US$1,234.50", "JP¥1,234"); "$" only for unknown. */
export function money(
  value: number | null | undefined,
  currency: string | null | undefined,
  decimals = 2,
): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '—';
  const symbol = currency ? currencySymbol(currency) : '$';
  const places = currency === 'JPY' ? 0 : decimals;
  return `${symbol}${value.toLocaleString('en-US', { minimumFractionDigits: places, maximumFractionDigits: places })}`;
}

export function acosChip(
  acos: number | null | undefined,
): { text: string; danger: boolean } | null {
  if (acos === null || acos === undefined || !Number.isFinite(acos)) return null;
  return { text: `${(acos * 100).toFixed(2)}%`, danger: acos > 0.3 };
}

/** UTC calendar dates of now − 7 × 24 h and of now. */
export function productSpendRange(now: Date): { begin: string; end: string } {
  const day = (d: Date) => d.toISOString().slice(0, 10);
  return { begin: day(new Date(now.getTime() - 7 * 86_400_000)), end: day(now) };
}
