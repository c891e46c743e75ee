// Pure rules of the snapshots page: field labels and value texts, reason mapping, which rows may
// be chosen, the restore request key's renewal, the restore body, grouping and search of the
// preview's rows, and the tone and text of each result.
import type {
  PreviewRow,
  RestoreBody,
  RestoreItem,
  RestorePreview,
  Snapshot,
  SnapshotEntityKind,
} from '../../foundation/api/catalogue';

/** Label keys (namespace "ui") of the campaign fields; other fields show their own name. */
export const FIELD_LABELS: Record<string, string> = {
  campaignName: 'campaign_name',
  status: 'status',
  budgetAmount: 'budget',
  budgetType: 'budget_type',
  targetingType: 'targeting_type',
  startDate: 'start_date',
  endDate: 'end_date',
  biddingStrategy: 'bidding_strategy',
  placementBidding: 'placement_adjustments',
};

/** Label keys (namespace "snapshot") of the children's fields. */
export const CHILD_FIELD_LABELS: Record<string, string> = {
  name: 'fieldName',
  state: 'fieldState',
  defaultBid: 'fieldDefaultBid',
  bid: 'fieldBid',
};

/** Server reason texts the page shows in the reader's language; others are shown as they come. */
export const REASON_KEYS: Record<string, string> = {
  平台更新接口暂不支持此字段: 'ui:snapshot_reason_unsupported',
  活动已归档: 'ui:snapshot_reason_archived',
  归档状态不可恢复: 'ui:snapshot_reason_archive_restore',
  对象已归档: 'snapshot:reasonEntityArchived',
  对象已不存在: 'snapshot:reasonEntityGone',
};

export const HISTORY_STATUS_KEYS: Record<string, string> = {
  pending: 'awaiting_confirmation',
  unknown: 'unknown_outcome',
  confirmed: 'acknowledged',
  reconciled_match: 'reconciled_current_values_match',
  reconciled_different: 'reconciled_current_values_differ',
};

export const ENTITY_KIND_KEYS: Record<SnapshotEntityKind, string> = {
  campaign: 'snapshot:entityCampaign',
  adGroup: 'snapshot:entityAdGroup',
  keyword: 'snapshot:entityKeyword',
  productTarget: 'snapshot:entityProductTarget',
};

type T = (key: string) => string;

/** "—" for null or absent, JSON text for objects, else text. */
export function valueText(v: unknown): string {
  if (v === null || v === undefined) return '—';
  if (typeof v === 'object') return JSON.stringify(v);
  return String(v);
}

export function reasonText(reason: string | null | undefined, t: T): string | null {
  if (!reason) return null;
  const key = REASON_KEYS[reason];
  return key ? t(key) : reason;
}

/** A field's label; `kind.field` names a child's field (history lists). */
export function fieldLabel(field: string, t: T, kind: SnapshotEntityKind = 'campaign'): string {
  const dot = field.indexOf('.');
  if (dot > 0) {
    const childKind = field.slice(0, dot) as SnapshotEntityKind;
    const inner = field.slice(dot + 1);
    return `${t(ENTITY_KIND_KEYS[childKind] ?? childKind)} ${fieldLabel(inner, t, childKind)}`;
  }
  if (kind === 'campaign') return FIELD_LABELS[field] ? t(`ui:${FIELD_LABELS[field]}`) : field;
  return CHILD_FIELD_LABELS[field] ? t(`snapshot:${CHILD_FIELD_LABELS[field]}`) : field;
}

/** "restorable" / "unchanged" / the mapped reason. */
export function restorability(row: PreviewRow, t: T): string {
  return reasonText(row.reason, t) ?? (row.changed ? t('ui:restorable') : t('ui:unchanged'));
}

export interface Entity {
  kind: SnapshotEntityKind;
  id: string;
  name: string;
  rows: PreviewRow[];
}

/** The campaign first, then the children in the preview's order. */
export function entitiesOf(p: RestorePreview): Entity[] {
  return [
    { kind: 'campaign', id: p.campaignId, name: p.campaignName, rows: p.rows },
    ...(p.entities ?? []).map((e) => ({
      kind: e.entityKind,
      id: e.entityId,
      name: e.name,
      rows: e.rows,
    })),
  ];
}

export const rowKey = (kind: SnapshotEntityKind, id: string, field: string) =>
  `${kind}:${id}:${field}`;

/** Only changed, restorable rows, before a result exists and while nothing runs. */
export function selectable(row: PreviewRow, frozen: boolean): boolean {
  return row.restorable && row.changed && !frozen;
}

/**
 * Entities with the rows to show: changed rows only unless `showUnchanged`, and only entities whose
 * name, kind or field labels hold the search text.
 */
export function visibleEntities(
  entities: Entity[],
  search: string,
  showUnchanged: boolean,
  t: T,
): Entity[] {
  const needle = search.trim().toLowerCase();
  return entities
    .map((e) => {
      const entityMatches =
        needle === '' ||
        e.name.toLowerCase().includes(needle) ||
        t(ENTITY_KIND_KEYS[e.kind]).toLowerCase().includes(needle);
      const rows = e.rows.filter(
        (r) =>
          (showUnchanged || r.changed) &&
          (entityMatches || fieldLabel(r.field, t, e.kind).toLowerCase().includes(needle)),
      );
      return { ...e, rows };
    })
    .filter((e) => e.rows.length > 0);
}

/**
 * The restore request key: kept for a repeat of the same selection of the same preview, renewed
 * whenever the selection changes or the preview shows other versions.
 */
export interface KeyState {
  key: string;
  basis: string;
}
export const previewBasis = (snapshotId: string, p: RestorePreview | undefined): string =>
  p
    ? [
        snapshotId,
        p.expectedVersion,
        ...entitiesOf(p).flatMap((e) => e.rows.map((r) => r.version)),
      ].join('|')
    : snapshotId;
export function keyForPreview(state: KeyState, basis: string, newKey: () => string): KeyState {
  return state.basis === basis ? state : { key: newKey(), basis };
}
export function keyForSelectionChange(state: KeyState, newKey: () => string): KeyState {
  return { ...state, key: newKey() };
}

/** The restore body: one item per chosen row with the version the preview showed. */
export function restoreBody(
  p: RestorePreview,
  chosen: ReadonlySet<string>,
  requestKey: string,
): RestoreBody {
  const items = entitiesOf(p).flatMap((e) =>
    e.rows
      .filter((r) => chosen.has(rowKey(e.kind, e.id, r.field)))
      .map((r) => ({
        entityKind: e.kind,
        entityId: e.id,
        field: r.field,
        expectedVersion: r.version,
      })),
  );
  return { items, confirmed: true, requestKey };
}

export type Tone = 'success' | 'warning' | 'danger' | 'muted';

/** Tone and text key of a result item. */
export function resultChip(item: RestoreItem): { tone: Tone; key: string } {
  switch (item.status) {
    case 'confirmed':
      return {
        tone: 'success',
        key: item.platformConfirmed ? 'ui:confirmed_by_platform' : 'ui:local_draft_updated_only',
      };
    case 'skipped_changed':
      return { tone: 'muted', key: 'snapshot:skippedChanged' };
    case 'failed':
      return { tone: 'danger', key: 'snapshot:failedWithReason' };
    default:
      return { tone: 'warning', key: 'ui:outcome_needs_reconciliation_check_restore_history' };
  }
}

/** The name of an item's entity as the preview knows it. */
export function itemName(p: RestorePreview | undefined, item: RestoreItem): string {
  if (!p || !item.entityKind || item.entityKind === 'campaign') return p?.campaignName ?? '';
  return (
    p.entities?.find((e) => e.entityKind === item.entityKind && e.entityId === item.entityId)
      ?.name ??
    item.entityId ??
    ''
  );
}

/** Scope column: the kind's label, then the campaign's name or id. */
export function scopeLabel(
  s: Snapshot,
  campaignName: (id: string) => string | undefined,
  t: T,
): string {
  if (s.snapshotKind !== 'campaign') return t('snapshot:unknownScope');
  const id = s.relatedCampaignId;
  return id
    ? `${t('snapshot:campaignScope')} · ${campaignName(id) ?? id}`
    : t('snapshot:campaignScope');
}

export function objectCount(s: Snapshot): string {
  return s.snapshotKind === 'campaign' && s.relatedCampaignId ? '1' : '—';
}

export const reconcilable = (status: string | undefined): boolean =>
  status === 'pending' || status === 'unknown';

/** A full date-time in the given zone. */
export function fullTime(iso: string | null | undefined, zone: string, language: string): string {
  if (!iso) return '—';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return new Intl.DateTimeFormat(language, {
    dateStyle: 'medium',
    timeStyle: 'medium',
    timeZone: zone,
  }).format(d);
}
