// Budget evidence: the delivery issue queue and the figures above it.
import type { BudgetAccount, BudgetRow, DeliveryIssue } from '../../../foundation/api/catalogue/monitoring';

const PRIORITY: Partial<Record<DeliveryIssue, number>> = {
  payment: 0,
  account_budget: 1,
  portfolio_budget: 2,
  campaign_budget: 3,
  review: 4,
  incomplete: 5,
};

export const knownIssue = (r: BudgetRow) => r.deliveryIssue !== undefined && r.deliveryIssue !== 'unknown';

/**
 * Delivery was assessed when the platform named an issue, or when it reported a serving status
 * without one (a campaign seen delivering has no issue, which is an assessment too).
 */
export const assessed = (r: BudgetRow) =>
  knownIssue(r) || (r.deliveryIssue === undefined && Boolean(r.delivery?.servingStatus));

export interface QueueRow {
  row: BudgetRow;
  shop: BudgetAccount;
}

/** Rows with a known blocking issue, most urgent first; paused and scheduled rows are intended. */
export function issueQueue(shops: readonly BudgetAccount[]): QueueRow[] {
  const rows = shops.flatMap((shop) =>
    shop.rows
      .filter((row) => knownIssue(row) && row.deliveryIssue !== 'paused' && row.deliveryIssue !== 'schedule')
      .map((row) => ({ row, shop })),
  );
  const rank = (q: QueueRow) => PRIORITY[q.row.deliveryIssue!] ?? 9;
  return rows.map((q, i) => ({ q, i })).sort((a, b) => rank(a.q) - rank(b.q) || a.i - b.i).map((x) => x.q);
}

export interface BudgetFigures {
  shops: number;
  fresh: { fresh: number; total: number } | null;
  gaps: number;
  exhausted: number | null;
  assessed: number;
  rows: number;
}

export function budgetFigures(shops: readonly BudgetAccount[]): BudgetFigures {
  const rows = shops.flatMap((s) => s.rows);
  const everyCoverage = shops.length > 0 && shops.every((s) => s.coverage);
  const done = rows.filter(assessed).length;
  return {
    shops: shops.length,
    fresh: everyCoverage
      ? {
          fresh: shops.reduce((t, s) => t + s.coverage!.fresh, 0),
          total: shops.reduce((t, s) => t + s.coverage!.total, 0),
        }
      : null,
    gaps: shops.filter((s) => s.status !== 'available').length,
    exhausted: done > 0 ? rows.filter((r) => r.deliveryIssue === 'campaign_budget').length : null,
    assessed: done,
    rows: rows.length,
  };
}

/** "Nothing known to block" may be said only when every row was assessed. */
export function queueEmptyText(shops: readonly BudgetAccount[]): 'noKnownIssues' | 'deliveryPending' {
  const rows = shops.flatMap((s) => s.rows);
  return rows.length > 0 && rows.every(assessed) ? 'noKnownIssues' : 'deliveryPending';
}
