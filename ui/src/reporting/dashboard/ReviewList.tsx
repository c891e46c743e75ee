// Campaigns to review in one currency group: search, a column menu and opening a campaign.
import { useRef, useState } from 'react';
import { Button, Checkbox, Menu, Table, TextInput } from '@mantine/core';
import { useNavigate, useSearchParams } from 'react-router';
import { useTranslation } from 'react-i18next';
import { campaignLookupApi } from '../../foundation/api/catalogue/overview';
import { toast } from '../../foundation/notifications';
import { DataNote, ObjectLink, Panel, TableSurface } from '../../foundation/page';
import { formatCount, formatMoney } from './formatters';
import type { CurrencyGroup, GroupCampaign } from './grouping';
import { campaignAddress } from './openCampaign';
import type { DashboardState } from './period';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Checkbox.css';

const COLUMNS = ['object', 'evidence', 'period', 'next'] as const;
type Column = (typeof COLUMNS)[number];

export function ReviewList({
  group,
  state,
  locale,
}: {
  group: CurrencyGroup;
  state: DashboardState;
  locale: string;
}) {
  const { t } = useTranslation('dashboard');
  const navigate = useNavigate();
  const [query] = useSearchParams();
  const [search, setSearch] = useState('');
  const [shown, setShown] = useState<Column[]>(['object', 'evidence', 'next']);
  // A lookup answering after the page moved on must not navigate.
  const scopeRef = useRef('');
  scopeRef.current = `${group.key}|${state.accountId}|${state.from}|${state.to}|${state.attributionWindow}`;

  const rows = group.campaigns.map((c) => ({ c, object: `${c.accountName} · ${c.campaignName ?? c.campaignId}`, evidence: evidenceText(c) }));
  function evidenceText(c: GroupCampaign) {
    return c.sales === 0 && c.clicks > 0
      ? t('design.noAttributedSales', { clicks: formatCount(c.clicks, locale) })
      : t('design.spendEvidence', {
          spend: formatMoney(c.spend, group.currency, locale),
          sales: formatMoney(c.sales, group.currency, locale),
        });
  }
  const needle = search.trim().toLowerCase();
  const visible = needle
    ? rows.filter((r) => r.object.toLowerCase().includes(needle) || r.evidence.toLowerCase().includes(needle))
    : rows;

  async function open(c: GroupCampaign) {
    const asked = scopeRef.current;
    try {
      const found = await campaignLookupApi.find(c.campaignId);
      const address = campaignAddress(
        found,
        {
          campaignId: c.campaignId,
          accountId: c.accountId,
          profileId: c.profileId,
          from: state.from,
          to: state.to,
          attributionWindow: state.attributionWindow,
        },
        query,
      );
      if (!address) throw new Error('campaign cannot be opened');
      if (asked !== scopeRef.current) return;
      navigate(address);
    } catch {
      toast.error(t('design.openFailed'));
    }
  }

  const toggle = (col: Column) =>
    setShown((cur) => (cur.includes(col) ? (cur.length > 1 ? cur.filter((x) => x !== col) : cur) : COLUMNS.filter((x) => x === col || cur.includes(x))));
  const colLabel: Record<Column, string> = {
    object: t('design.object'),
    evidence: t('design.reason'),
    period: t('design.period'),
    next: t('design.next'),
  };

  return (
    <Panel
      title={t('design.focusCampaigns')}
      className="dashboard-review"
      actions={
        <div className="dashboard-review-tools">
          <TextInput
            size="xs"
            aria-label={t('design.search')}
            placeholder={t('design.search')}
            value={search}
            onChange={(e) => setSearch(e.currentTarget.value)}
          />
          <Menu closeOnItemClick={false}>
            <Menu.Target>
              <Button size="xs" variant="default">
                {t('design.columns')}
              </Button>
            </Menu.Target>
            <Menu.Dropdown>
              {COLUMNS.map((col) => (
                <Menu.Item key={col} onClick={() => toggle(col)}>
                  <Checkbox size="xs" readOnly checked={shown.includes(col)} label={colLabel[col]} />
                </Menu.Item>
              ))}
            </Menu.Dropdown>
          </Menu>
        </div>
      }
    >
      <TableSurface
        foot={
          <>
            {t('design.rows', { count: visible.length })} · {t('design.coverageUnknown')}
          </>
        }
      >
        <Table>
          <Table.Thead>
            <Table.Tr>
              {COLUMNS.filter((c) => shown.includes(c)).map((c) => (
                <Table.Th key={c}>{colLabel[c]}</Table.Th>
              ))}
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {visible.length === 0 ? (
              <Table.Tr>
                <Table.Td colSpan={shown.length}>{needle ? t('design.noMatches') : t('design.noPriorities')}</Table.Td>
              </Table.Tr>
            ) : (
              visible.map(({ c, object, evidence }) => (
                <Table.Tr key={`${c.accountId}:${c.campaignId}`}>
                  {shown.includes('object') && (
                    <Table.Td>
                      <ObjectLink onClick={() => void open(c)}>{object}</ObjectLink>
                    </Table.Td>
                  )}
                  {shown.includes('evidence') && <Table.Td>{evidence}</Table.Td>}
                  {shown.includes('period') && (
                    <Table.Td>
                      {state.from} – {state.to}
                    </Table.Td>
                  )}
                  {shown.includes('next') && (
                    <Table.Td>
                      <Button size="compact-xs" variant="light" onClick={() => void open(c)}>
                        {t('design.details')}
                      </Button>
                    </Table.Td>
                  )}
                </Table.Tr>
              ))
            )}
          </Table.Tbody>
        </Table>
      </TableSurface>
      <DataNote>{t('design.candidateNote')}</DataNote>
    </Panel>
  );
}
