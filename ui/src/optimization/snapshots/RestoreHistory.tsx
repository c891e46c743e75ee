// Restore history of the account: outcome, the fields Amazon confirmed and those changed only
// here, and a read-only reconciliation for pending and unknown entries.
import { Button, Loader, Table, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { snapshotQueries, type RestoreHistoryEntry } from '../../foundation/api/catalogue';
import { fieldLabel, fullTime, HISTORY_STATUS_KEYS, reconcilable } from './model';
import { LoadError } from '../../foundation/page';

export function RestoreHistory({
  accountId,
  scopeKey,
  zone,
  canReconcile,
  reconciling,
  campaignName,
  onReconcile,
}: {
  accountId: string;
  scopeKey: string;
  zone: string;
  canReconcile: boolean;
  reconciling: boolean;
  campaignName: (id: string) => string | undefined;
  onReconcile: (entry: RestoreHistoryEntry) => void;
}) {
  const { t, i18n } = useTranslation(['ui', 'snapshot']);
  const history = useQuery(snapshotQueries.history([scopeKey], accountId, true));
  if (history.isLoading) return <Loader size="sm" />;
  if (history.isError)
    return (
      <LoadError message={t('could_not_load_restore_history')} onRetry={() => history.refetch()} />
    );
  const rows = history.data ?? [];
  const fields = (list: string[] | undefined) =>
    list && list.length > 0 ? list.map((f) => fieldLabel(f, t)).join('、') : t('none');
  return (
    <Table aria-label={t('snapshot_restore_history')} striped>
      <Table.Thead>
        <Table.Tr>
          <Table.Th>{t('time')}</Table.Th>
          <Table.Th>{t('campaign')}</Table.Th>
          <Table.Th>{t('snapshot')}</Table.Th>
          <Table.Th>{t('result')}</Table.Th>
          <Table.Th>{t('platform_confirmed_fields')}</Table.Th>
          <Table.Th>{t('local_only_fields')}</Table.Th>
          <Table.Th>{t('performed_by_282')}</Table.Th>
          <Table.Th>{t('actions')}</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {rows.length === 0 && (
          <Table.Tr>
            <Table.Td colSpan={8}>{t('no_restore_history')}</Table.Td>
          </Table.Tr>
        )}
        {rows.map((e) => {
          const status = e.afterData?.status;
          const items = e.afterData?.items ?? [];
          const skipped = items.filter((i) => i.status === 'skipped_changed').length;
          const failed = items.filter((i) => i.status === 'failed').length;
          return (
            <Table.Tr key={e.id} data-testid="history-row">
              <Table.Td>{fullTime(e.performedAt, zone, i18n.language)}</Table.Td>
              <Table.Td>{(e.entityId && campaignName(e.entityId)) ?? e.entityId ?? '—'}</Table.Td>
              <Table.Td>{e.afterData?.snapshotId ?? '—'}</Table.Td>
              <Table.Td>
                {status && HISTORY_STATUS_KEYS[status]
                  ? t(HISTORY_STATUS_KEYS[status])
                  : t('historical_record')}
                {(skipped > 0 || failed > 0) && (
                  <Text size="xs" c="dimmed">
                    {t('snapshot:historyCounts', { skipped, failed })}
                  </Text>
                )}
              </Table.Td>
              <Table.Td>{fields(e.afterData?.pushedFields)}</Table.Td>
              <Table.Td>{fields(e.afterData?.localOnlyFields)}</Table.Td>
              <Table.Td>{e.performedBy || t('not_recorded')}</Table.Td>
              <Table.Td>
                {reconcilable(status) && canReconcile ? (
                  <Button
                    size="compact-xs"
                    variant="light"
                    loading={reconciling}
                    onClick={() => onReconcile(e)}
                  >
                    {t('read_only_platform_reconciliation')}
                  </Button>
                ) : (
                  '—'
                )}
              </Table.Td>
            </Table.Tr>
          );
        })}
      </Table.Tbody>
    </Table>
  );
}
