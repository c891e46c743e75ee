// How a per-item result reads to the user. Only a change Amazon confirmed is green; a change kept
// as a local draft, a failure, a skip and an unconfirmed outcome all ask for attention.
import type { BulkItem } from '../../foundation/api/catalogue/bulk';
import type { ReconcileResult } from '../../foundation/api/catalogue/campaigns';

export type Outcome = 'confirmed' | 'localOnly' | 'failed' | 'skipped' | 'unknown';

export const OUTCOMES: readonly Outcome[] = [
  'confirmed',
  'localOnly',
  'unknown',
  'failed',
  'skipped',
];

export function outcomeOf(item: Pick<BulkItem, 'status' | 'platformConfirmed'>): Outcome {
  switch (item.status) {
    case 'succeeded':
      return item.platformConfirmed ? 'confirmed' : 'localOnly';
    case 'failed':
    case 'skipped':
    case 'unknown':
      return item.status;
    default:
      return 'unknown';
  }
}

/** Key of the outcome text in the `scope` namespace. */
export const outcomeTextKey = (o: Outcome): string =>
  o === 'confirmed' ? 'budget.succeeded' : `budget.${o}`;

export const outcomeColor = (o: Outcome): 'green' | 'yellow' =>
  o === 'confirmed' ? 'green' : 'yellow';

export const isProblem = (o: Outcome) => o !== 'confirmed';

export function countOutcomes(items: readonly Pick<BulkItem, 'status' | 'platformConfirmed'>[]) {
  const counts: Record<Outcome, number> = {
    confirmed: 0,
    localOnly: 0,
    failed: 0,
    skipped: 0,
    unknown: 0,
  };
  for (const item of items) counts[outcomeOf(item)] += 1;
  return counts;
}

/**
 * An item after a check: a match means the change did reach Amazon; a difference means Amazon
 * kept its own value, which the local record now follows, so the change did not happen.
 */
export function settledItem<T extends BulkItem & { reconcileResult?: ReconcileResult }>(
  item: T,
  check: { status?: BulkItem['status']; reconcileResult?: ReconcileResult; error?: string },
): T {
  if (check.reconcileResult === 'reconciled_match')
    return {
      ...item,
      status: 'succeeded',
      platformConfirmed: true,
      error: undefined,
      reconcileResult: check.reconcileResult,
    };
  if (check.reconcileResult === 'reconciled_different')
    return {
      ...item,
      status: 'failed',
      platformConfirmed: false,
      error: check.error ?? item.error,
      reconcileResult: check.reconcileResult,
    };
  // Nothing left to check (settled elsewhere, e.g. by a sync): take the server's word for it.
  if (check.reconcileResult === 'nothing_to_check')
    return {
      ...item,
      status: check.status ?? item.status,
      reconcileResult: check.reconcileResult,
      ...(check.error ? { error: check.error } : {}),
    };
  return { ...item, ...(check.error ? { error: check.error } : {}) };
}
