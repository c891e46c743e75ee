// One row per account after the groups, sortable by any column.
import { useState } from 'react';
import { Table, UnstyledButton } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import type { OverviewAccount } from '../../foundation/api/catalogue/overview';
import { ObjectLink, Panel, TableSurface } from '../../foundation/page';
import { formatCount, formatMoney } from './formatters';
import { cpcCvr, hasReports } from './grouping';
import type { DashboardState } from './period';

type SortKey = 'account' | 'spend' | 'clicks' | 'cpc' | 'sales' | 'orders' | 'timezone';

interface Row {
  a: OverviewAccount;
  reported: boolean;
  values: Record<SortKey, string | number | null>;
}

function compare(x: string | number | null, y: string | number | null): number {
  if (x === null) return y === null ? 0 : 1; // missing values last in either direction
  if (y === null) return -1;
  return typeof x === 'number' && typeof y === 'number' ? x - y : String(x).localeCompare(String(y));
}

export function AccountTable({ accounts, state }: { accounts: OverviewAccount[]; state: DashboardState }) {
  const { t, i18n } = useTranslation('dashboard');
  const locale = i18n.language || 'en-US';
  const navigate = useNavigate();
  const [sort, setSort] = useState<{ key: SortKey; desc: boolean } | null>(null);

  const rows: Row[] = accounts.map((a) => {
    const reported = hasReports(a);
    const s = a.summary;
    return {
      a,
      reported,
      values: {
        account: a.accountName,
        spend: reported ? s.spend : null,
        clicks: reported ? s.clicks : null,
        cpc: cpcCvr({ ...s, acos: null, roas: null, ctr: null }, reported).cpc,
        sales: reported ? s.sales : null,
        orders: reported ? s.orders : null,
        timezone: a.timezone,
      },
    };
  });
  if (sort) {
    rows.sort((x, y) => {
      const c = compare(x.values[sort.key], y.values[sort.key]);
      const missing = x.values[sort.key] === null || y.values[sort.key] === null;
      return sort.desc && !missing ? -c : c;
    });
  }
  const money = (v: string | number | null, cur: string | null) =>
    typeof v === 'number' ? formatMoney(v, cur, locale, true) : '—';

  const openList = (a: OverviewAccount) => {
    const q = new URLSearchParams({ adAccountId: a.accountId });
    if (a.profileId) q.set('profileId', a.profileId);
    q.set('from', state.from);
    q.set('to', state.to);
    q.set('attributionWindow', state.attributionWindow);
    navigate(`/sp?${q.toString()}`);
  };

  const head = (key: SortKey, label: string) => (
    <Table.Th aria-sort={sort?.key === key ? (sort.desc ? 'descending' : 'ascending') : undefined}>
      <UnstyledButton
        onClick={() => setSort((s) => (s?.key === key ? { key, desc: !s.desc } : { key, desc: key !== 'account' && key !== 'timezone' }))}
      >
        {label}
        {sort?.key === key ? (sort.desc ? ' ↓' : ' ↑') : ''}
      </UnstyledButton>
    </Table.Th>
  );

  return (
    <Panel title={t('design.accountSummary')} className="dashboard-accounts">
      <TableSurface>
        <Table>
          <Table.Thead>
            <Table.Tr>
              {head('account', t('design.account'))}
              {head('spend', t('design.spend'))}
              {head('clicks', t('design.clicks'))}
              {head('cpc', t('design.cpc'))}
              {head('sales', t('design.sales'))}
              {head('orders', t('design.orders'))}
              {head('timezone', t('design.timezone'))}
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {rows.map(({ a, values }) => (
              <Table.Tr key={a.accountId} data-account={a.accountId}>
                <Table.Td>
                  <ObjectLink onClick={() => openList(a)}>{a.accountName}</ObjectLink>
                </Table.Td>
                <Table.Td>{money(values.spend, a.currency)}</Table.Td>
                <Table.Td>{typeof values.clicks === 'number' ? formatCount(values.clicks, locale) : '—'}</Table.Td>
                <Table.Td>{money(values.cpc, a.currency)}</Table.Td>
                <Table.Td>{money(values.sales, a.currency)}</Table.Td>
                <Table.Td>{typeof values.orders === 'number' ? String(values.orders) : '—'}</Table.Td>
                <Table.Td>{a.timezone ?? '—'}</Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      </TableSurface>
    </Panel>
  );
}
