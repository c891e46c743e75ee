import { describe, expect, it } from 'vitest';
import type { PreviewRow, RestorePreview, Snapshot } from '../../foundation/api/catalogue';
import {
  fieldLabel,
  keyForPreview,
  keyForSelectionChange,
  objectCount,
  previewBasis,
  restorability,
  restoreBody,
  resultChip,
  rowKey,
  scopeLabel,
  selectable,
  valueText,
  visibleEntities,
  entitiesOf,
} from './model';

const t = (k: string) => `<${k}>`;
const row = (field: string, over: Partial<PreviewRow> = {}): PreviewRow => ({
  field,
  current: 1,
  saved: 2,
  changed: true,
  restorable: true,
  reason: null,
  version: `v-${field}`,
  ...over,
});
const preview: RestorePreview = {
  campaignId: '7',
  campaignName: 'Spring, "旗舰"',
  expectedVersion: '2026-01-01T00:00:00.000Z',
  rows: [
    row('budgetAmount'),
    row('campaignName', { changed: false }),
    row('budgetType', { reason: '平台更新接口暂不支持此字段', restorable: false }),
  ],
  entities: [
    { entityKind: 'adGroup', entityId: '3', name: 'Core', rows: [row('defaultBid')] },
    {
      entityKind: 'keyword',
      entityId: '11',
      name: 'tea cups (exact)',
      rows: [row('bid'), row('state', { changed: false })],
    },
  ],
};

describe('preview rows', () => {
  it('selects only changed, restorable rows and nothing once a result is frozen', () => {
    expect(selectable(row('budgetAmount'), false)).toBe(true);
    expect(selectable(row('campaignName', { changed: false }), false)).toBe(false);
    expect(selectable(row('status', { restorable: false, reason: '活动已归档' }), false)).toBe(
      false,
    );
    expect(selectable(row('budgetAmount'), true)).toBe(false);
  });

  it.each([
    [row('x', { changed: false }), '<ui:unchanged>'],
    [row('x'), '<ui:restorable>'],
    [row('x', { restorable: false, reason: '活动已归档' }), '<ui:snapshot_reason_archived>'],
    [
      row('x', { restorable: false, reason: '归档状态不可恢复' }),
      '<ui:snapshot_reason_archive_restore>',
    ],
    [row('x', { restorable: false, reason: 'something new' }), 'something new'],
  ])('reads restorability %#', (r, text) => expect(restorability(r, t)).toBe(text));

  it('shows values as dash, JSON or text', () => {
    expect(valueText(null)).toBe('—');
    expect(valueText(undefined)).toBe('—');
    expect(valueText({ top: 10 })).toBe('{"top":10}');
    expect(valueText(0)).toBe('0');
    expect(valueText(false)).toBe('false');
  });

  it('labels campaign fields, children fields and history entries', () => {
    expect(fieldLabel('budgetAmount', t)).toBe('<ui:budget>');
    expect(fieldLabel('somethingElse', t)).toBe('somethingElse');
    expect(fieldLabel('bid', t, 'keyword')).toBe('<snapshot:fieldBid>');
    expect(fieldLabel('adGroup.defaultBid', t)).toBe(
      '<snapshot:entityAdGroup> <snapshot:fieldDefaultBid>',
    );
  });

  it('shows changed rows by default and filters by object name or field', () => {
    const all = entitiesOf(preview);
    const changed = visibleEntities(all, '', false, t);
    expect(changed.map((e) => e.rows.map((r) => r.field))).toEqual([
      ['budgetAmount', 'budgetType'],
      ['defaultBid'],
      ['bid'],
    ]);
    expect(visibleEntities(all, 'TEA', false, t).map((e) => e.id)).toEqual(['11']);
    expect(visibleEntities(all, 'tea', true, t)[0].rows).toHaveLength(2);
    expect(visibleEntities(all, 'fieldDefault', false, t).map((e) => e.id)).toEqual(['3']);
  });
});

describe('restore request', () => {
  let n = 0;
  const fresh = () => `key-${++n}`;

  it('keeps the key for the same preview and renews it on a new version or any selection change', () => {
    const basis = previewBasis('5', preview);
    let k = keyForPreview({ key: 'first', basis: '' }, basis, fresh);
    const afterLoad = k.key;
    expect(keyForPreview(k, basis, fresh).key).toBe(afterLoad); // refetch, same versions
    k = keyForSelectionChange(k, fresh); // select
    const selected = k.key;
    k = keyForSelectionChange(k, fresh); // unselect
    k = keyForSelectionChange(k, fresh); // select again
    expect(new Set([afterLoad, selected, k.key]).size).toBe(3);
    const moved = {
      ...preview,
      entities: [{ ...preview.entities![0], rows: [row('defaultBid', { version: 'other' })] }],
    };
    expect(keyForPreview(k, previewBasis('5', moved), fresh).key).not.toBe(k.key);
  });

  it('sends one item per chosen row with the version the preview showed', () => {
    const chosen = new Set([
      rowKey('campaign', '7', 'budgetAmount'),
      rowKey('keyword', '11', 'bid'),
    ]);
    expect(restoreBody(preview, chosen, 'k')).toEqual({
      confirmed: true,
      requestKey: 'k',
      items: [
        {
          entityKind: 'campaign',
          entityId: '7',
          field: 'budgetAmount',
          expectedVersion: 'v-budgetAmount',
        },
        { entityKind: 'keyword', entityId: '11', field: 'bid', expectedVersion: 'v-bid' },
      ],
    });
  });

  it.each([
    [{ status: 'confirmed', platformConfirmed: true }, 'success', 'ui:confirmed_by_platform'],
    [{ status: 'confirmed', platformConfirmed: false }, 'success', 'ui:local_draft_updated_only'],
    [{ status: 'skipped_changed', platformConfirmed: false }, 'muted', 'snapshot:skippedChanged'],
    [{ status: 'failed', platformConfirmed: false }, 'danger', 'snapshot:failedWithReason'],
    [
      { status: 'unknown', platformConfirmed: false },
      'warning',
      'ui:outcome_needs_reconciliation_check_restore_history',
    ],
    [
      { status: 'pending', platformConfirmed: false },
      'warning',
      'ui:outcome_needs_reconciliation_check_restore_history',
    ],
  ])('shows result %# with its tone', (item, tone, key) =>
    expect(resultChip({ field: 'bid', ...item })).toEqual({ tone, key }),
  );
});

describe('snapshot table', () => {
  const base: Snapshot = {
    id: '1',
    snapshotName: 'a',
    snapshotKind: 'campaign',
    relatedCampaignId: '7',
    snapshotData: {},
    createdBy: null,
    notes: null,
  };
  it('labels scope and object count by kind', () => {
    expect(scopeLabel(base, () => 'Spring', t)).toBe('<snapshot:campaignScope> · Spring');
    expect(scopeLabel(base, () => undefined, t)).toBe('<snapshot:campaignScope> · 7');
    expect(scopeLabel({ ...base, snapshotKind: 'portfolio' }, () => 'x', t)).toBe(
      '<snapshot:unknownScope>',
    );
    expect(objectCount(base)).toBe('1');
    expect(objectCount({ ...base, snapshotKind: 'portfolio' })).toBe('—');
    expect(objectCount({ ...base, relatedCampaignId: null })).toBe('—');
  });
});
