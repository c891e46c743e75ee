// Today's provisional figures per currency and per shop, with the request for today's reports.
import { useState } from 'react';
import { Alert, Button, Skeleton, Table } from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import {
  monitoringApi,
  monitoringKeys,
  monitoringQueries,
} from '../../../foundation/api/catalogue/monitoring';
import { DataNote, MetricStrip, Panel, TableSurface } from '../../../foundation/page';
import { formatCount, formatPercent, formatRoas } from '../formatters';
import { formatImportTime, formatTodayMoney, kindsText, todayGroups } from './todayModel';

export function TodayPanel({ selected, shopUnavailable }: { selected: string | null; shopUnavailable: boolean }) {
  const { t, i18n } = useTranslation('dashboard');
  const locale = i18n.language || 'en-US';
  const queryClient = useQueryClient();
  const today = useQuery(monitoringQueries.today(true));
  const [requestState, setRequestState] = useState<'queued' | 'failed' | null>(null);
  const request = useMutation({
    mutationFn: () => monitoringApi.refreshToday(selected),
    onSuccess: () => {
      setRequestState('queued');
      void queryClient.invalidateQueries({ queryKey: monitoringKeys.today });
    },
    onError: () => setRequestState('failed'),
  });

  const records = (today.data ?? []).filter((r) => !selected || r.accountId === selected);
  const pending = t('today.pendingValue');
  const count = (v: number | null) => (v === null ? pending : formatCount(v, locale));

  let body;
  if (today.isPending) body = <Skeleton height={120} aria-label={t('design.loading')} />;
  else if (today.isError)
    body = (
      <Alert color="red" variant="light" role="alert">
        {t('today.failed')}{' '}
        <Button size="compact-xs" variant="light" onClick={() => void today.refetch()}>
          {t('design.retry')}
        </Button>
      </Alert>
    );
  else if (shopUnavailable || (selected && records.length === 0))
    body = <DataNote role="status">{t('design.shopUnavailableNote')}</DataNote>;
  else
    body = (
      <>
        {todayGroups(records).map((g) => {
          const money = (v: number | null) => formatTodayMoney(v, g.currency, locale, pending);
          return (
            <div key={g.key} className="today-group" data-group={g.key}>
              <DataNote>
                {g.currency ?? t('design.unknownCurrency')} ·{' '}
                {t('today.coverage', { count: g.available, total: g.members.length })}
                {!g.complete && <> · {t('today.partial')}</>}
              </DataNote>
              <MetricStrip
                metrics={[
                  { key: 'spend', label: t('design.spend'), value: money(g.sums.spend) },
                  { key: 'sales', label: t('design.sales'), value: money(g.sums.sales) },
                  { key: 'acos', label: t('design.acos'), value: formatPercent(g.ratios.acos) },
                  { key: 'cpc', label: t('design.cpc'), value: money(g.ratios.cpc) },
                ]}
              />
              <MetricStrip
                metrics={[
                  { key: 'impressions', label: t('design.impressions'), value: count(g.sums.impressions) },
                  { key: 'clicks', label: t('design.clicks'), value: count(g.sums.clicks) },
                  { key: 'ctr', label: t('design.ctr'), value: formatPercent(g.ratios.ctr) },
                  { key: 'orders', label: t('design.orders'), value: count(g.sums.orders) },
                  { key: 'cvr', label: t('design.cvr'), value: formatPercent(g.ratios.cvr) },
                  { key: 'roas', label: t('design.roas'), value: formatRoas(g.ratios.roas) },
                ]}
              />
            </div>
          );
        })}
        <DataNote>{t('today.delay')}</DataNote>
        {requestState && (
          <DataNote role="status">{requestState === 'queued' ? t('today.queued') : t('today.requestFailed')}</DataNote>
        )}
        {records.length > 0 && (
          <TableSurface aria-label={t('today.details')}>
            <Table>
              <Table.Thead>
                <Table.Tr>
                  <Table.Th>{t('today.shop')}</Table.Th>
                  <Table.Th>{t('today.siteDay')}</Table.Th>
                  <Table.Th>{t('today.lastImport')}</Table.Th>
                  <Table.Th>{t('today.kinds')}</Table.Th>
                  <Table.Th>{t('today.status')}</Table.Th>
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {records.map((r) => (
                  <Table.Tr key={r.accountId} data-account={r.accountId}>
                    <Table.Td>{r.accountName}</Table.Td>
                    <Table.Td>
                      {r.siteDate ?? '—'}
                      <br />
                      <small>{r.timezone ?? t('today.unknownTimezone')}</small>
                    </Table.Td>
                    <Table.Td>{formatImportTime(r.lastImportedAt, r.timezone, locale)}</Table.Td>
                    <Table.Td>{kindsText(r.receivedKinds ?? [])}</Table.Td>
                    <Table.Td>{t(`today.states.${r.status}`)}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </TableSurface>
        )}
      </>
    );

  return (
    <Panel
      title={t('today.title')}
      note={t('today.basis')}
      className="today-panel"
      actions={
        <Button
          size="xs"
          variant="light"
          loading={request.isPending}
          disabled={shopUnavailable}
          onClick={() => request.mutate()}
        >
          {t('today.request')}
        </Button>
      }
    >
      {body}
    </Panel>
  );
}
