// Bulk actions of the keyword lists: pause, resume or set one bid for the selected keywords through
// the keyword bulk endpoint, then the per-item result (unconfirmed items can be checked, never resent).
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ChildRow } from '../../../../foundation/api/catalogue/childEntities';
import type { BulkItem } from '../../../../foundation/api/catalogue/bulk';
import { keywordsApi, type KeywordBulkAction } from '../../../../foundation/api/catalogue/keywords';
import type { BulkActionConfig } from '../../../../foundation/table';
import { BidDialog } from '../../../shared/BidDialog';
import { ResultDialog } from '../../../shared/ResultDialog';

/** Archived keywords take no bulk change; they are left out before anything is sent. */
export const bulkTargets = (rows: readonly ChildRow[]): ChildRow[] =>
  rows.filter((r) => String(r.state ?? '').toLowerCase() !== 'archived');

/** The one bid the rows share, else none (the dialog then starts empty in fixed mode). */
export function sharedBid(rows: readonly ChildRow[]): number | undefined {
  const bids = new Set(rows.map((r) => r.bid));
  const [only] = [...bids];
  return bids.size === 1 && typeof only === 'number' ? only : undefined;
}

const nameOf = (r: ChildRow) => [r.keywordText, r.matchType].filter(Boolean).join(' · ');

export function useKeywordBulk(
  canManage: boolean,
  currency: string | null,
  reload: () => void,
): { actions: BulkActionConfig<ChildRow>[] | undefined; dialogs: ReactNode } {
  const { t } = useTranslation('campaign');
  const [bidRows, setBidRows] = useState<ChildRow[] | null>(null);
  const [result, setResult] = useState<{ items: BulkItem[]; names: Map<string, string> } | null>(null);

  const run = async (action: KeywordBulkAction, rows: ChildRow[], payload?: { bid: number }) => {
    const targets = bulkTargets(rows);
    if (targets.length === 0) return;
    const answer = await keywordsApi.bulk(
      targets.map((r) => String(r.id)),
      action,
      payload,
    );
    setResult({ items: answer.items, names: new Map(targets.map((r) => [String(r.id), nameOf(r)])) });
    reload();
  };

  const actions: BulkActionConfig<ChildRow>[] | undefined = canManage
    ? [
        { key: 'pause', label: t('actions.bulkPause'), color: 'yellow', onAction: (rows) => run('pause', rows) },
        { key: 'resume', label: t('actions.bulkResume'), color: 'green', onAction: (rows) => run('resume', rows) },
        {
          key: 'updateBid',
          label: t('actions.bulkUpdateBid'),
          onAction: (rows) => setBidRows(bulkTargets(rows)),
        },
      ]
    : undefined;

  const dialogs = (
    <>
      {bidRows && bidRows.length > 0 && (
        <BidDialog
          title={t('bulk.updateKeywordBidTitle', { count: bidRows.length })}
          currentBid={sharedBid(bidRows)}
          currency={currency}
          onClose={() => setBidRows(null)}
          onConfirm={(bid) => {
            const rows = bidRows;
            setBidRows(null);
            void run('updateBid', rows, { bid });
          }}
        />
      )}
      {result && (
        <ResultDialog
          items={result.items}
          names={result.names}
          check={canManage ? (ids) => keywordsApi.reconcile(ids) : undefined}
          onChecked={reload}
          onClose={() => setResult(null)}
        />
      )}
    </>
  );
  return { actions, dialogs };
}
