// "/snapshots": configuration snapshots of the scope's account. A snapshot keeps a campaign's
// synced configuration and its children's bids and states; restoring compares it field by field
// with today's values and sends only the chosen fields, each checked against what the preview
// showed.
import { Button, Loader, Table, Tabs, Text } from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invalidateAfter, serverMessage } from '../../foundation/api';
import {
  snapshotApi,
  snapshotEndpoints,
  snapshotQueries,
  type RestoreHistoryEntry,
  type Snapshot,
} from '../../foundation/api/catalogue';
import { useAccess } from '../../foundation/access';
import { DataNote, PageFrame, PageHeading, Panel, LoadError } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { CreateSnapshotDialog } from './CreateSnapshotDialog';
import { RestoreDialog } from './RestoreDialog';
import { RestoreHistory } from './RestoreHistory';
import { fullTime, objectCount, scopeLabel } from './model';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Group.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Switch.css';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Text.css';
import '@mantine/core/styles/CloseButton.css';

type View = 'snapshots' | 'history';

export default function SnapshotsPage() {
  const { t, i18n } = useTranslation(['ui', 'snapshot']);
  const scope = useAdsScope();
  const access = useAccess();
  const client = useQueryClient();
  const accountId = scope.isScopeReady ? scope.scope.adAccountId : null;
  const zone = scope.scope.timezone ?? 'UTC';
  const canCreate = access.has('ads:snapshot:create');
  const canRestore = access.has('ads:snapshot:manage') && access.has('ads:campaign:manage');
  const [view, setView] = useState<View>('snapshots');
  const [creating, setCreating] = useState(false);
  const [restoring, setRestoring] = useState<Snapshot | null>(null);
  const [status, setStatus] = useState('');

  const list = useQuery(snapshotQueries.list([scope.scopeKey], accountId));
  const campaigns = useQuery(snapshotQueries.campaigns([scope.scopeKey], accountId));
  const campaignName = (id: string) =>
    campaigns.data?.find((c) => String(c.id) === String(id))?.campaignName;

  // A new account: both dialogs close and the status line clears.
  useEffect(() => {
    setCreating(false);
    setRestoring(null);
    setStatus('');
  }, [accountId]);

  const reconcile = useMutation({
    mutationFn: (e: RestoreHistoryEntry) =>
      snapshotApi.reconcile(e.afterData?.snapshotId ?? '', e.id),
    onSuccess: (answer) => {
      setStatus(
        t(
          answer.status === 'reconciled_match'
            ? 'current_platform_values_match_the_restore_target_reconciliation_recorded'
            : 'current_platform_values_differ_from_the_restore_target_local_observations_updated_pre',
        ),
      );
      void invalidateAfter(client, snapshotEndpoints.reconcile);
    },
    onError: (error) => setStatus(serverMessage(error) ?? (error as Error).message),
  });

  const heading = (
    <PageHeading
      title={t('configuration_snapshots')}
      actions={
        <Button disabled={!accountId || !canCreate} onClick={() => setCreating(true)}>
          {t('create_snapshot')}
        </Button>
      }
    />
  );
  if (!accountId) {
    return (
      <PageFrame code="C11">
        {heading}
        <ScopeBar showReportingFilters={false} />
        <Panel>
          <Text>{t('select_an_ad_account_and_marketplace')}</Text>
        </Panel>
      </PageFrame>
    );
  }

  const rows = list.data ?? [];
  return (
    <PageFrame code="C11">
      {heading}
      <ScopeBar showReportingFilters={false} />
      <Tabs
        value={view}
        onChange={(v) => setView((v as View) ?? 'snapshots')}
        aria-label={t('snapshot_views')}
      >
        <Tabs.List>
          <Tabs.Tab value="snapshots">{t('snapshot')}</Tabs.Tab>
          <Tabs.Tab value="history">{t('restore_history')}</Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <DataNote>
        {t('snapshots_save_the_currently_synced_campaign_configuration_compare_changes_before_res')}
      </DataNote>
      {status && (
        <Text size="sm" role="status" data-testid="snapshot-status">
          {status}
        </Text>
      )}
      <Panel>
        {view === 'history' ? (
          <RestoreHistory
            accountId={accountId}
            scopeKey={scope.scopeKey}
            zone={zone}
            canReconcile={canRestore}
            reconciling={reconcile.isPending}
            campaignName={campaignName}
            onReconcile={(e) => reconcile.mutate(e)}
          />
        ) : list.isLoading ? (
          <Loader size="sm" />
        ) : list.isError ? (
          <LoadError message={t('could_not_load_snapshots')} onRetry={() => list.refetch()} />
        ) : (
          <Table aria-label={t('configuration_snapshots')} striped>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('snapshot')}</Table.Th>
                <Table.Th>{t('snapshot:scopeLabel')}</Table.Th>
                <Table.Th>{t('snapshot:objectCount')}</Table.Th>
                <Table.Th>{t('configuration_time')}</Table.Th>
                <Table.Th>{t('created_by')}</Table.Th>
                <Table.Th>{t('notes_274')}</Table.Th>
                <Table.Th>{t('actions')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {rows.length === 0 && (
                <Table.Tr>
                  <Table.Td colSpan={7}>{t('no_snapshots_for_this_account')}</Table.Td>
                </Table.Tr>
              )}
              {rows.map((s) => (
                <Table.Tr key={s.id} data-testid="snapshot-row">
                  <Table.Td>{s.snapshotName}</Table.Td>
                  <Table.Td>{scopeLabel(s, campaignName, t)}</Table.Td>
                  <Table.Td>{objectCount(s)}</Table.Td>
                  <Table.Td>
                    {s.snapshotData?.sourceUpdatedAt
                      ? fullTime(s.snapshotData.sourceUpdatedAt, zone, i18n.language)
                      : t('not_recorded_in_legacy_snapshot')}
                  </Table.Td>
                  <Table.Td>{s.createdBy || t('not_recorded')}</Table.Td>
                  <Table.Td>{s.notes || '—'}</Table.Td>
                  <Table.Td>
                    <Button
                      size="compact-xs"
                      variant="light"
                      disabled={s.snapshotKind !== 'campaign' || !s.relatedCampaignId}
                      onClick={() => setRestoring(s)}
                    >
                      {t('compare_and_restore')}
                    </Button>
                  </Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )}
      </Panel>
      {creating && (
        <CreateSnapshotDialog
          accountId={accountId}
          campaigns={campaigns.data ?? []}
          onClose={() => setCreating(false)}
          onSaved={() => {
            setCreating(false);
            setStatus(t('configuration_snapshot_saved'));
          }}
        />
      )}
      {restoring && (
        <RestoreDialog
          snapshot={restoring}
          scopeKey={scope.scopeKey}
          zone={zone}
          canRestore={canRestore}
          onClose={() => setRestoring(null)}
        />
      )}
    </PageFrame>
  );
}
