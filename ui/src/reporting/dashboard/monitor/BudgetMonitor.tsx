// Budget evidence of the filtered shops: figures, delivery issue queue, shop health and the
// per-campaign evidence table.
import { useState } from 'react';
import { Badge, Button, SegmentedControl, Table } from '@mantine/core';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import type { BudgetAccount } from '../../../foundation/api/catalogue/monitoring';
import { DataNote, MetricStrip, ObjectLink, Panel, TableSurface } from '../../../foundation/page';
import { formatMoney } from '../formatters';
import { budgetFigures, issueQueue, queueEmptyText } from './budgetModel';
import { EvidenceDrawer } from './EvidenceDrawer';
import { formatShortTime } from './todayModel';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/SegmentedControl.css';
import '@mantine/core/styles/Table.css';

export function BudgetMonitor({ shops, selected }: { shops: BudgetAccount[]; selected: string | null }) {
  const { t, i18n } = useTranslation('dashboard');
  const locale = i18n.language || 'en-US';
  const navigate = useNavigate();
  const [filter, setFilter] = useState<'all' | 'unknown'>('all');
  const [open, setOpen] = useState<{ accountId: string; localId: string } | null>(null);
  const f = budgetFigures(shops);
  const queue = issueQueue(shops);
  const time = (v: string | null | undefined, tz: string | null) => formatShortTime(v ?? null, tz, locale);
  const evidence = shops.flatMap((shop) =>
    shop.rows.filter((r) => filter === 'all' || r.freshness !== 'fresh').map((row) => ({ shop, row })),
  );
  // The drawer closes by itself when its campaign disappears from fresh data.
  const openShop = open ? shops.find((s) => s.accountId === open.accountId) ?? null : null;
  const openRow = openShop?.rows.find((r) => r.localId === open?.localId) ?? null;

  return (
    <>
      <MetricStrip
        metrics={[
          {
            key: 'shops',
            label: t('monitor.shops'),
            value: String(f.shops),
            note: selected ? t('design.selectedShopScope') : t('design.allAuthorized'),
          },
          {
            key: 'fresh',
            label: t('monitor.freshSnapshots'),
            value: f.fresh ? `${f.fresh.fresh} / ${f.fresh.total}` : '—',
            note: t('monitor.coverageNote'),
          },
          { key: 'gaps', label: t('monitor.dataGaps'), value: String(f.gaps), note: t('monitor.notAlertCount') },
          {
            key: 'exhausted',
            label: t('monitor.exhausted'),
            value: f.exhausted === null ? '—' : String(f.exhausted),
            note: t('monitor.deliveryCoverage', { known: f.assessed, total: f.rows }),
          },
        ]}
      />
      <Panel title={t('monitor.issueQueue')} note={t('monitor.platformConfirmed')} className="issue-queue">
        <TableSurface>
          <Table>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('monitor.campaign')}</Table.Th>
                <Table.Th>{t('monitor.shop')}</Table.Th>
                <Table.Th>{t('monitor.issue')}</Table.Th>
                <Table.Th>{t('monitor.nextStepColumn')}</Table.Th>
                <Table.Th />
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {queue.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={5}>{t(`monitor.${queueEmptyText(shops)}`)}</Table.Td>
                </Table.Tr>
              ) : (
                queue.map(({ row, shop }) => (
                  <Table.Tr key={`${shop.accountId}:${row.localId}`} data-issue={row.deliveryIssue}>
                    <Table.Td>{row.campaignName}</Table.Td>
                    <Table.Td>{shop.shopName}</Table.Td>
                    <Table.Td>
                      <Badge color="orange" variant="light">
                        {t(`monitor.issues.${row.deliveryIssue}`)}
                      </Badge>
                    </Table.Td>
                    <Table.Td>{t(`monitor.actions.${row.deliveryIssue}`)}</Table.Td>
                    <Table.Td>
                      <Button size="compact-xs" variant="light" onClick={() => setOpen({ accountId: shop.accountId, localId: row.localId })}>
                        {t('monitor.details')}
                      </Button>
                    </Table.Td>
                  </Table.Tr>
                ))
              )}
            </Table.Tbody>
          </Table>
        </TableSurface>
        <DataNote>
          {t('monitor.hourly')}：{t('monitor.notConnected')} · {t('monitor.hourlyNote')}
        </DataNote>
      </Panel>
      <Panel
        title={t('monitor.shopHealth')}
        actions={
          <Button size="xs" variant="light" onClick={() => navigate('/reports/sp?view=tasks')}>
            {t('monitor.syncTasks')}
          </Button>
        }
      >
        <TableSurface>
          <Table>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('monitor.shop')}</Table.Th>
                <Table.Th>{t('monitor.status')}</Table.Th>
                <Table.Th>{t('monitor.coverage')}</Table.Th>
                <Table.Th>{t('monitor.collectedAt')}</Table.Th>
                <Table.Th>{t('monitor.timezone')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {shops.map((s) => (
                <Table.Tr key={s.accountId} data-shop={s.accountId}>
                  <Table.Td>{s.shopName}</Table.Td>
                  <Table.Td>
                    <Badge color={s.status === 'available' ? 'gray' : 'orange'} variant="light">
                      {t(`monitor.statuses.${s.status}`)}
                    </Badge>
                    {s.collectionRetry && (
                      <div className="retry-line">
                        {t(`monitor.retryReasons.${s.collectionRetry.reason}`)} ·{' '}
                        {t('monitor.retryAfter', { time: time(s.collectionRetry.nextAttemptAt, s.timezone) })}
                      </div>
                    )}
                  </Table.Td>
                  <Table.Td>{s.coverage ? t('monitor.coverageValue', s.coverage) : '—'}</Table.Td>
                  <Table.Td>{time(s.receivedAt, s.timezone)}</Table.Td>
                  <Table.Td>{s.timezone ?? '—'}</Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        </TableSurface>
      </Panel>
      <Panel
        title={t('monitor.budgetEvidence')}
        actions={
          <SegmentedControl
            size="xs"
            aria-label={t('monitor.filter')}
            value={filter}
            onChange={(v) => setFilter(v === 'unknown' ? 'unknown' : 'all')}
            data={[
              { value: 'all', label: t('monitor.all') },
              { value: 'unknown', label: t('monitor.unknown') },
            ]}
          />
        }
      >
        <TableSurface>
          <Table>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('monitor.campaign')}</Table.Th>
                <Table.Th>{t('monitor.shop')}</Table.Th>
                <Table.Th>{t('monitor.budget')}</Table.Th>
                <Table.Th>{t('monitor.usage')}</Table.Th>
                <Table.Th>{t('monitor.evaluatedAt')}</Table.Th>
                <Table.Th>{t('monitor.status')}</Table.Th>
                <Table.Th />
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {evidence.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={7}>{t('monitor.noEvidence')}</Table.Td>
                </Table.Tr>
              ) : (
                evidence.map(({ shop, row }) => {
                  const show = () => setOpen({ accountId: shop.accountId, localId: row.localId });
                  return (
                    <Table.Tr key={`${shop.accountId}:${row.localId}`} data-campaign={row.localId}>
                      <Table.Td>
                        <ObjectLink onClick={show}>{row.campaignName}</ObjectLink>
                      </Table.Td>
                      <Table.Td>{shop.shopName}</Table.Td>
                      <Table.Td>{formatMoney(row.budget, shop.currency, locale, true)}</Table.Td>
                      <Table.Td>{row.usagePercent === null ? '—' : `${row.usagePercent.toFixed(1)}%`}</Table.Td>
                      <Table.Td>{time(row.evaluatedAt, shop.timezone)}</Table.Td>
                      <Table.Td>
                        <Badge color={row.freshness === 'fresh' ? 'gray' : 'orange'} variant="light">
                          {t(`monitor.freshness.${row.freshness}`)}
                        </Badge>
                      </Table.Td>
                      <Table.Td>
                        <Button size="compact-xs" variant="subtle" onClick={show}>
                          {t('monitor.details')}
                        </Button>
                      </Table.Td>
                    </Table.Tr>
                  );
                })
              )}
            </Table.Tbody>
          </Table>
        </TableSurface>
        <DataNote>{t('monitor.budgetNote')}</DataNote>
      </Panel>
      <EvidenceDrawer shop={openShop} row={openRow} onClose={() => setOpen(null)} />
    </>
  );
}
