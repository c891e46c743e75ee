// Rules of the operation log that need no screen: the source of an entry, the business fields
// that changed, how values read, and the tab and text filter.
import type { AuditEntry } from '../api/catalogue';
import { MISSING } from '../i18n';

export const BUSINESS_FIELDS = [
  'campaignName',
  'name',
  'state',
  'status',
  'budgetAmount',
  'budgetType',
  'bid',
  'defaultBid',
  'keywordText',
  'matchType',
  'isEnabled',
  'biddingStrategy',
  'startDate',
  'endDate',
  'portfolioId',
  'placementBidding',
  'targetKind',
  'targetValue',
  'snapshotName',
] as const;

export type SourceTab = 'all' | 'manual' | 'rule' | 'ai';

/** `source`, else `afterData.source`, else "unknown"; "automation" reads as "rule". */
export function sourceOf(e: AuditEntry): string {
  const after = e.afterData && typeof e.afterData === 'object' ? e.afterData.source : undefined;
  const raw = e.source || (typeof after === 'string' && after) || 'unknown';
  return raw === 'automation' ? 'rule' : raw;
}

const jsonText = (v: unknown) => JSON.stringify(v === undefined ? null : v);

export interface FieldChange {
  field: string;
  before: unknown;
  after: unknown;
}

/** Changed business fields in list order: their JSON texts differ (missing = null). */
export function changedFields(e: AuditEntry): FieldChange[] {
  const before = e.beforeData ?? {};
  const after = e.afterData ?? {};
  const out: FieldChange[] = [];
  for (const field of BUSINESS_FIELDS) {
    const b = (before as Record<string, unknown>)[field];
    const a = (after as Record<string, unknown>)[field];
    if (jsonText(b) !== jsonText(a)) out.push({ field, before: b ?? null, after: a ?? null });
  }
  return out;
}

export function valueText(v: unknown): string {
  if (v === null || v === undefined) return MISSING;
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

export const changeText = (c: FieldChange) =>
  `${c.field}: ${valueText(c.before)} → ${valueText(c.after)}`;

export function visibleEntries(
  entries: AuditEntry[],
  tab: SourceTab,
  filter: string,
): AuditEntry[] {
  const needle = filter.trim().toLowerCase();
  return entries.filter(
    (e) =>
      (tab === 'all' || sourceOf(e) === tab) &&
      (!needle || [e.entityId, e.entityKind, e.action].join(' ').toLowerCase().includes(needle)),
  );
}

/** Short date and medium time in the zone, in the UI language. */
export function entryTime(
  value: string | null | undefined,
  timeZone: string,
  locale?: string,
): string {
  if (!value) return MISSING;
  const ms = Date.parse(value);
  if (!Number.isFinite(ms)) return MISSING;
  try {
    return new Intl.DateTimeFormat(locale, {
      dateStyle: 'short',
      timeStyle: 'medium',
      timeZone,
    }).format(new Date(ms));
  } catch {
    return MISSING;
  }
}

export const viewerZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
