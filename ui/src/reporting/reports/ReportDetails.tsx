// The details view: kind, dimension and granularity, one page of 100 rows, a totals line from the
// server's summary of the same filters, and the CSV export of the loaded page.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Button, Group, Select, Table, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { reportKeys, reportsApi, type ReportFilters } from '../../foundation/api/catalogue/reports';
import { currencyLabel } from '../../foundation/i18n/format';
import { CommandBar, DataNote, TableSurface } from '../../foundation/page';
import { useAdsScope } from '../../foundation/scope';
import { csvFileName, downloadCsv, reportCsv } from './reportCsv';
import {
  DIMENSIONS,
  PAGE_SIZE,
  acosCell,
  kindLabel,
  kindsOf,
  moneyCell,
  plainCell,
  type AdType,
  type Dimension,
} from './reportModel';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Group.css';

interface Props {
  adType: AdType;
  filters: ReportFilters;
  currency: string | null;
  kindLocked: boolean;
  onKind: (kind: string) => void;
  onDimension: (d: Dimension) => void;
  onGranularity: (g: 'daily' | 'total') => void;
}

export function ReportDetails(props: Props) {
  // The page index returns to 0 whenever a filter changes.
  return <DetailsPager key={JSON.stringify(props.filters)} {...props} />;
}

function DetailsPager({
  adType,
  filters,
  currency,
  kindLocked,
  onKind,
  onDimension,
  onGranularity,
}: Props) {
  const { t, i18n } = useTranslation('reports');
  const { scopedQueryKey } = useAdsScope();
  const [page, setPage] = useState(0);
  const f = filters;

  const rows = useQuery({
    queryKey: scopedQueryKey([
      ...reportKeys.details,
      f.reportKind,
      f.dimension,
      f.granularity,
      f.asin ?? '',
      f.sku ?? '',
      page,
    ]),
    queryFn: ({ signal }) =>
      reportsApi.rows({ ...f, limit: PAGE_SIZE, offset: page * PAGE_SIZE }, signal),
  });
  const summary = useQuery({
    queryKey: scopedQueryKey([
      'report-summary',
      f.reportKind,
      f.dimension,
      f.granularity,
      f.asin ?? '',
      f.sku ?? '',
    ]),
    queryFn: ({ signal }) => reportsApi.summary(f, signal),
  });
  const loaded = rows.isError ? [] : (rows.data ?? []);
  const locale = i18n.language || 'zh-CN';
  const busy = rows.isFetching;

  const exportRows = () =>
    downloadCsv(reportCsv(loaded), csvFileName(f.reportKind, f.startDate, f.endDate));

  return (
    <section data-testid="report-details">
      <CommandBar>
        <Select
          label={t('workbench.reportType')}
          data-testid="report-kind"
          disabled={kindLocked}
          allowDeselect={false}
          value={f.reportKind}
          data={kindsOf(adType).map((k) => ({ value: k, label: kindLabel(k, t) }))}
          onChange={(v) => v && onKind(v)}
        />
        <Select
          label={t('workbench.dimension')}
          data-testid="report-dimension"
          allowDeselect={false}
          value={f.dimension}
          data={DIMENSIONS.map((d) => ({ value: d, label: t(`workbench.${d}`) }))}
          onChange={(v) => v && onDimension(v as Dimension)}
        />
        <Select
          label={t('workbench.granularity')}
          data-testid="report-granularity"
          allowDeselect={false}
          value={f.granularity}
          data={[
            { value: 'daily', label: t('workbench.daily') },
            { value: 'total', label: t('workbench.total') },
          ]}
          onChange={(v) => v && onGranularity(v === 'total' ? 'total' : 'daily')}
        />
        <Button variant="default" onClick={() => void rows.refetch()}>
          {t('workbench.refreshDetails')}
        </Button>
        <Button data-testid="report-export" disabled={loaded.length === 0} onClick={exportRows}>
          {t('workbench.exportLoaded', { count: loaded.length })}
        </Button>
      </CommandBar>
      {summary.data && summary.data.rowCount > 0 && (
        <Text size="sm" data-testid="report-totals" className="talvex-report-totals">
          {t('workbench.totals', { count: summary.data.rowCount })}: {t('workbench.impressions')}{' '}
          {plainCell(summary.data.impressions)} · {t('workbench.clicks')}{' '}
          {plainCell(summary.data.clicks)} · {currencyLabel(t('workbench.spend'), currency)}{' '}
          {moneyCell(summary.data.spend, locale)} · {currencyLabel(t('workbench.sales'), currency)}{' '}
          {moneyCell(summary.data.sales, locale)} · {t('workbench.orders')}{' '}
          {plainCell(summary.data.orders)} · ACOS {acosCell(summary.data.acos)}
        </Text>
      )}
      {rows.isError ? (
        <Group>
          <Text c="red" role="alert">
            {t('workbench.detailError')}
          </Text>
          <Button variant="default" onClick={() => void rows.refetch()}>
            {t('workbench.retry')}
          </Button>
        </Group>
      ) : (
        <TableSurface
          foot={
            <Group justify="space-between">
              <Group>
                <Button
                  variant="default"
                  disabled={page === 0 || busy}
                  onClick={() => setPage((p) => p - 1)}
                >
                  {t('workbench.previous')}
                </Button>
                <Text data-testid="report-page">
                  {t('workbench.pageNumber', { page: page + 1 })}
                </Text>
                <Button
                  variant="default"
                  data-testid="report-next"
                  disabled={loaded.length < PAGE_SIZE || busy}
                  onClick={() => setPage((p) => p + 1)}
                >
                  {t('workbench.next')}
                </Button>
              </Group>
              <DataNote>{t('workbench.exportNote')}</DataNote>
            </Group>
          }
        >
          <Table aria-label={t('workbench.table')} striped data-testid="report-table">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('workbench.date')}</Table.Th>
                <Table.Th>{t('workbench.reportType')}</Table.Th>
                <Table.Th>{t('workbench.dimensionObject')}</Table.Th>
                <Table.Th>{t('workbench.impressions')}</Table.Th>
                <Table.Th>{t('workbench.clicks')}</Table.Th>
                <Table.Th>{currencyLabel(t('workbench.spend'), currency)}</Table.Th>
                <Table.Th>{currencyLabel(t('workbench.sales'), currency)}</Table.Th>
                <Table.Th>{t('workbench.orders')}</Table.Th>
                <Table.Th>ACOS</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {rows.isPending ? null : loaded.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={9}>{t('workbench.emptyDetails')}</Table.Td>
                </Table.Tr>
              ) : (
                loaded.map((r, i) => (
                  <Table.Tr key={`${r.date}|${r.dimension}|${i}`}>
                    <Table.Td>{plainCell(r.date)}</Table.Td>
                    <Table.Td>{kindLabel(r.reportKind, t)}</Table.Td>
                    <Table.Td>{plainCell(r.dimension)}</Table.Td>
                    <Table.Td>{plainCell(r.impressions)}</Table.Td>
                    <Table.Td>{plainCell(r.clicks)}</Table.Td>
                    <Table.Td>{moneyCell(r.spend, locale)}</Table.Td>
                    <Table.Td>{moneyCell(r.sales, locale)}</Table.Td>
                    <Table.Td>{plainCell(r.orders)}</Table.Td>
                    <Table.Td>{acosCell(r.acos)}</Table.Td>
                  </Table.Tr>
                ))
              )}
            </Table.Tbody>
          </Table>
        </TableSurface>
      )}
    </section>
  );
}
