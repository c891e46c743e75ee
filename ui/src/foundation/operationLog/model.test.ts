import { describe, expect, it } from 'vitest';
import type { AuditEntry } from '../api/catalogue';
import { changedFields, changeText, sourceOf, visibleEntries } from './model';

const entry = (over: Partial<AuditEntry>): AuditEntry => ({
  id: '1',
  entityKind: 'campaign',
  entityId: '9',
  action: 'update',
  ...over,
});

describe('source', () => {
  it.each([
    [{ source: 'automation' }, 'rule'],
    [{ afterData: { source: 'automation' } }, 'rule'],
    [{ source: 'manual', afterData: { source: 'ai' } }, 'manual'],
    [{}, 'unknown'],
    [{ source: 'import' }, 'import'],
  ])('%o → %s', (over, source) => {
    expect(sourceOf(entry(over as Partial<AuditEntry>))).toBe(source);
  });

  it('puts an entry without source but with afterData.source automation under the rules tab', () => {
    const entries = [
      entry({ id: 'a', afterData: { source: 'automation' } }),
      entry({ id: 'b', source: 'manual' }),
    ];
    expect(visibleEntries(entries, 'rule', '').map((e) => e.id)).toEqual(['a']);
    expect(visibleEntries(entries, 'all', '9 CAMPAIGN upd').map((e) => e.id)).toEqual(['a', 'b']);
    expect(visibleEntries(entries, 'all', 'keyword')).toEqual([]);
  });
});

describe('changed fields', () => {
  it('lists only business fields whose JSON differs, in list order', () => {
    const e = entry({
      beforeData: { budgetAmount: 10, state: 'enabled', other: 1, placementBidding: { top: 10 } },
      afterData: {
        budgetAmount: 12.5,
        state: 'paused',
        other: 2,
        name: 'x',
        placementBidding: { top: 20 },
      },
    });
    const changes = changedFields(e);
    expect(changes.map((c) => c.field)).toEqual([
      'name',
      'state',
      'budgetAmount',
      'placementBidding',
    ]);
    expect(changeText(changes[2])).toBe('budgetAmount: 10 → 12.5');
    expect(changeText(changes[0])).toBe('name: — → x');
    expect(changeText(changes[3])).toBe('placementBidding: {"top":10} → {"top":20}');
  });
  it('finds nothing when only other fields differ or both records are missing', () => {
    expect(changedFields(entry({ beforeData: { foo: 1 }, afterData: { foo: 2 } }))).toEqual([]);
    expect(changedFields(entry({ beforeData: null, afterData: null }))).toEqual([]);
  });
});
