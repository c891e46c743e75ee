// A backtest's answer: totals and a per-day table whose rows open to the objects changed.
import { Fragment, useState } from 'react';
import { Table, Text } from '@mantine/core';
import type { Backtest } from '../../foundation/api/catalogue';
import { MISSING, useTranslation } from '../../foundation/i18n';

const money = (v: number | null | undefined) =>
  v === null || v === undefined ? MISSING : v.toFixed(2);

export function BacktestView({ result }: { result: Backtest }) {
  const { t } = useTranslation('automation');
  const [open, setOpen] = useState<string | null>(null);
  const p = result.totals.projected;
  return (
    <div data-testid="backtest-result">
      <Text size="sm" fw={600}>
        {t('backtest.totals', {
          changes: result.totals.changes,
          objects: result.totals.objects,
          from: result.from,
          to: result.to,
        })}
      </Text>
      <Text size="sm">
        {t('backtest.projected', {
          spend: money(p.spend),
          sales: money(p.sales),
          orders: p.orders,
          currency: result.currency,
        })}
        {p.estimate ? ` · ${t('backtest.estimate')}` : ''}
      </Text>
      <Table striped>
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{t('backtest.date')}</Table.Th>
            <Table.Th>{t('backtest.checked')}</Table.Th>
            <Table.Th>{t('backtest.matched')}</Table.Th>
            <Table.Th>{t('backtest.changes')}</Table.Th>
            <Table.Th>{t('backtest.blocked')}</Table.Th>
            <Table.Th>{t('backtest.spend')}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {result.days.map((day) => (
            <Fragment key={day.date}>
              <Table.Tr
                onClick={() => setOpen(open === day.date ? null : day.date)}
                style={{ cursor: 'pointer' }}
                data-testid="backtest-day"
              >
                <Table.Td>{day.date}</Table.Td>
                <Table.Td>{day.checked}</Table.Td>
                <Table.Td>{day.matched}</Table.Td>
                <Table.Td>{day.changes.length}</Table.Td>
                <Table.Td>
                  {Object.entries(day.blocked)
                    .map(
                      ([reason, n]) =>
                        `${t(`eval.blocked.${reason}`, { defaultValue: reason })}: ${n}`,
                    )
                    .join(' · ') || MISSING}
                </Table.Td>
                <Table.Td>{money(day.projected.spend)}</Table.Td>
              </Table.Tr>
              {open === day.date &&
                day.changes.map((c, i) => (
                  <Table.Tr key={`${c.entityId}-${i}`} data-testid="backtest-change">
                    <Table.Td />
                    <Table.Td colSpan={2}>{c.name || c.entityId}</Table.Td>
                    <Table.Td colSpan={3}>
                      {result.action === 'pause'
                        ? t('eval.pause')
                        : `${money(c.before)} → ${money(c.after)}`}
                      {c.limited ? ` · ${t('eval.limited')}` : ''}
                    </Table.Td>
                  </Table.Tr>
                ))}
            </Fragment>
          ))}
        </Table.Tbody>
      </Table>
    </div>
  );
}
