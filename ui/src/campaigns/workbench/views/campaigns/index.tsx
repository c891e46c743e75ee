// The campaign view of a management page: the scoped campaign list with figures, sync, pause and
// resume, the inline budget, and bulk changes whose per-item outcome is shown item by item.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation } from 'react-router';
import { useAccess } from '../../../../foundation/access';
import type { BulkResult } from '../../../../foundation/api/catalogue/bulk';
import {
  campaignsApi,
  type CampaignBulkAction,
  type ReconciledItem,
} from '../../../../foundation/api/catalogue/campaigns';
import { fixedAttributionFor, useAdsScope } from '../../../../foundation/scope';
import { ResourceTable, type ResourceTableConfig } from '../../../../foundation/table';
import { CAMPAIGN_TYPE } from '../../../shared/adType';
import { BudgetDialog } from '../../../shared/BudgetDialog';
import { ResultDialog } from '../../../shared/ResultDialog';
import type { WorkbenchViewProps } from '../types';
import { ArchiveConfirm } from './ArchiveConfirm';
import { campaignColumns } from './campaignColumns';
import { toRow, type CampaignRow } from './campaignRows';
import { RowActions } from './RowActions';
import { SyncControl } from './SyncControl';

interface ShownResult {
  items: ReconciledItem[];
  names: Map<string, string>;
}

interface PendingArchive {
  rows: CampaignRow[];
  settle: (error?: unknown) => void;
}

const namesOf = (rows: CampaignRow[]) => new Map(rows.map((r) => [r.id, r.campaignName]));

export default function CampaignView({ adType }: WorkbenchViewProps) {
  const { t } = useTranslation('campaign');
  const { scope, scopedQueryKey } = useAdsScope();
  const access = useAccess();
  const { search } = useLocation();
  const queryClient = useQueryClient();
  const canManage = access.has('ads:campaign:manage');
  const canSync = access.has('ads:campaign:act');

  const queryKey = useMemo(() => scopedQueryKey([`${adType}-campaigns`]), [scopedQueryKey, adType]);
  const reload = useCallback(
    () => queryClient.invalidateQueries({ queryKey }),
    [queryClient, queryKey],
  );

  const [budgetRows, setBudgetRows] = useState<CampaignRow[] | null>(null);
  const budgetOpening = useRef(0);
  const [result, setResult] = useState<ShownResult | null>(null);
  const [archive, setArchive] = useState<PendingArchive | null>(null);

  const check = canManage ? campaignsApi.reconcile : undefined;

  const runBulk = useCallback(async (action: CampaignBulkAction, rows: CampaignRow[]) => {
    const versions = Object.fromEntries(rows.map((r) => [r.id, r.updatedAt]));
    const answer = await campaignsApi.bulk(
      rows.map((r) => r.id),
      action,
      versions,
    );
    setResult({ items: answer.items, names: namesOf(rows) });
  }, []);

  const config = useMemo<ResourceTableConfig<CampaignRow>>(
    () => ({
      queryKey,
      list: async (filters) =>
        (
          await campaignsApi.list({
            campaignType: CAMPAIGN_TYPE[adType],
            state: filters?.state,
            accountId: scope.adAccountId ?? undefined,
            attributionWindow: fixedAttributionFor(adType) ?? scope.attributionWindow,
            from: scope.from,
            to: scope.to,
          })
        ).map(toRow),
      columns: campaignColumns({
        t,
        adType,
        search,
        currency: scope.currency,
        canManage,
        check,
        reload,
      }),
      searchKeys: ['campaignName'],
      selectionMode: canManage ? 'multiple' : 'none',
      sortable: true,
      pagination: { pageSize: 50 },
      columnPrefs: true,
      filters: [
        {
          key: 'state',
          label: t('filters.state'),
          // Every state is loaded already: filtering them in place spares a reload.
          field: 'state',
          options: ['enabled', 'paused', 'archived'].map((s) => ({
            value: s,
            label: t(`states.${s}`),
          })),
        },
      ],
      toolbar: canSync ? () => <SyncControl adType={adType} reload={reload} /> : undefined,
      rowActions: (row) => <RowActions row={row} canManage={canManage} reload={reload} />,
      emptyContent: t(`empty.${adType}Campaigns`),
      bulkActions: canManage
        ? [
            {
              key: 'pause',
              label: t('actions.pause'),
              color: 'yellow',
              onAction: (rows) => runBulk('pause', rows),
            },
            {
              key: 'resume',
              label: t('actions.resume'),
              color: 'green',
              onAction: (rows) => runBulk('resume', rows),
            },
            {
              key: 'archive',
              label: t('actions.archive'),
              color: 'red',
              onAction: (rows) =>
                new Promise<void>((resolve, reject) =>
                  setArchive({
                    rows,
                    settle: (error) => (error === undefined ? resolve() : reject(error)),
                  }),
                ),
            },
            {
              key: 'updateBid',
              label: t('actions.updateBid'),
              onAction: (rows) => {
                budgetOpening.current += 1;
                setBudgetRows(rows.slice());
              },
            },
          ]
        : undefined,
    }),
    [queryKey, adType, scope, t, search, canManage, canSync, check, reload, runBulk],
  );

  const confirmArchive = async () => {
    if (!archive) return;
    const pending = archive;
    setArchive(null);
    try {
      await runBulk('archive', pending.rows);
      pending.settle();
    } catch (e) {
      pending.settle(e ?? new Error('archive failed'));
    }
  };

  const done = (r: BulkResult, rows: CampaignRow[]) => {
    setBudgetRows(null);
    setResult({ items: r.items, names: namesOf(rows) });
    void reload();
  };

  return (
    <>
      <ResourceTable config={config} />
      {budgetRows && (
        <BudgetDialog
          key={budgetOpening.current}
          rows={budgetRows}
          currency={scope.currency}
          onClose={() => setBudgetRows(null)}
          onDone={(r, rows) => done(r, rows as CampaignRow[])}
        />
      )}
      {archive && (
        <ArchiveConfirm
          count={archive.rows.length}
          onConfirm={() => void confirmArchive()}
          onCancel={() => {
            archive.settle();
            setArchive(null);
          }}
        />
      )}
      {result && (
        <ResultDialog
          items={result.items}
          names={result.names}
          check={check}
          onChecked={() => void reload()}
          onClose={() => setResult(null)}
        />
      )}
    </>
  );
}
