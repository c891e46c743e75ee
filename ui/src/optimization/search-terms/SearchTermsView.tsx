// The search-term table of the scope's account: tabs, search, source campaign, selection, and the
// harvest dialog. Embedded in the campaign lists (limited to one campaign type) and the campaign
// detail (one fixed source campaign); the page adds its heading and the scope bar.
import { useEffect, useMemo, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import {
  Alert,
  Button,
  Checkbox,
  Group,
  Select,
  Table,
  Tabs,
  Text,
  TextInput,
} from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { campaignsApi } from '../../foundation/api/catalogue/campaigns';
import { searchTermKeys, searchTermsApi } from '../../foundation/api/catalogue/searchTerms';
import type { SearchTermRow } from '../../foundation/api/catalogue/searchTerms';
import { useAccess } from '../../foundation/access';
import { CommandBar, DataNote, TableSurface } from '../../foundation/page';
import { useAdsScope } from '../../foundation/scope';
import { HarvestDialog } from './HarvestDialog';
import { formatTermMoney, formatAcos } from './termFormat';
import { rowKey, rowsShown, type CampaignOption, type Mode, type Tab } from './harvestModel';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Table.css';
import '@mantine/core/styles/Checkbox.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Combobox.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Button.css';
import './searchTerms.css';

export interface SearchTermsViewProps {
  /** The campaign detail's campaign: rows come from it alone. */
  fixedCampaignId?: string | null;
  /** Limits rows and campaigns to one campaign type. */
  campaignType?: 'sponsoredProducts' | 'sponsoredBrands' | null;
}

const TABS: Tab[] = ['all', 'converted', 'waste'];
const TAB_LABEL: Record<Tab, string> = {
  all: 'all',
  converted: 'candidates_with_conversions',
  waste: 'spend_without_conversions',
};

export function SearchTermsView({
  fixedCampaignId = null,
  campaignType = null,
}: SearchTermsViewProps) {
  const { scope, scopeKey, isScopeReady, scopedQueryKey } = useAdsScope();
  // A new scope or fixed source starts afresh: selection cleared, dialog closed (and its batch
  // stopped), source campaign back to the fixed one.
  return (
    <TermsTable
      key={`${scopeKey}|${fixedCampaignId ?? ''}`}
      ready={isScopeReady}
      accountId={scope.adAccountId ?? ''}
      from={scope.from}
      to={scope.to}
      attributionWindow={scope.attributionWindow}
      currency={scope.currency}
      fixedCampaignId={fixedCampaignId}
      campaignType={campaignType}
      scopedQueryKey={scopedQueryKey}
    />
  );
}

interface TableProps {
  ready: boolean;
  accountId: string;
  from: string;
  to: string;
  attributionWindow: string;
  currency: string | null;
  fixedCampaignId: string | null;
  campaignType: 'sponsoredProducts' | 'sponsoredBrands' | null;
  scopedQueryKey: (parts: readonly unknown[]) => unknown[];
}

function TermsTable(p: TableProps) {
  const { t } = useTranslation('searchterm');
  const canManage = useAccess().has('ads:campaign:manage');
  const [tab, setTab] = useState<Tab>('all');
  const [search, setSearch] = useState('');
  const [source, setSource] = useState<string | null>(p.fixedCampaignId);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<{ mode: Mode; rows: SearchTermRow[] } | null>(null);
  // The bid keeps its last value from one dialog to the next.
  const [bid, setBid] = useState('0.50');
  const clearSelection = () => setSelected(new Set());

  const terms = useQuery({
    queryKey: p.scopedQueryKey([searchTermKeys.terms, source ?? '']),
    enabled: p.ready,
    queryFn: ({ signal }) =>
      searchTermsApi.list(
        {
          accountId: p.accountId,
          ...(source ? { campaignId: source } : {}),
          from: p.from,
          to: p.to,
          attributionWindow: p.attributionWindow,
        },
        signal,
      ),
  });
  const campaigns = useQuery({
    queryKey: p.scopedQueryKey([searchTermKeys.campaigns, p.campaignType ?? '']),
    enabled: p.ready,
    queryFn: () =>
      campaignsApi.list({
        accountId: p.accountId,
        ...(p.campaignType ? { campaignType: p.campaignType } : {}),
      }) as Promise<CampaignOption[]>,
  });

  const campaignList = useMemo(() => campaigns.data ?? [], [campaigns.data]);
  const names = useMemo(
    () => new Map(campaignList.map((c) => [c.id, c.campaignName])),
    [campaignList],
  );
  const shown = useMemo(
    () =>
      rowsShown(terms.data ?? [], {
        tab,
        search,
        typedCampaignIds: p.campaignType ? new Set(campaignList.map((c) => c.id)) : null,
      }),
    [terms.data, tab, search, p.campaignType, campaignList],
  );
  const shownKeys = useMemo(() => new Set(shown.map(rowKey)), [shown]);
  const chosen = shown.filter((r) => selected.has(rowKey(r)));
  useEffect(() => {
    // Rows that left the view leave the selection too.
    if ([...selected].some((k) => !shownKeys.has(k)))
      setSelected(new Set([...selected].filter((k) => shownKeys.has(k))));
  }, [selected, shownKeys]);

  if (!p.ready) return <Text>{t('select_an_ad_account_and_marketplace')}</Text>;

  const failed = terms.isError || campaigns.isError;
  const allChosen = shown.length > 0 && chosen.length === shown.length;
  const toggle = (key: string) => {
    const next = new Set(selected);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    setSelected(next);
  };
  const refetch = () => {
    void terms.refetch();
    void campaigns.refetch();
  };
  const open = (mode: Mode, rows: SearchTermRow[]) => setDialog({ mode, rows });

  return (
    <div className="talvex-search-terms" data-testid="search-terms">
      <Tabs
        value={tab}
        onChange={(v) => {
          setTab((v as Tab | null) ?? 'all');
          clearSelection();
        }}
        aria-label={t('search_term_candidates')}
      >
        <Tabs.List>
          {TABS.map((key) => (
            <Tabs.Tab key={key} value={key} data-testid={`search-terms-tab-${key}`}>
              {t(TAB_LABEL[key])}
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      <CommandBar
        end={
          chosen.length > 0 && (
            <Group gap="xs">
              <Text size="sm" data-testid="search-terms-selected">
                {t('selected_from_loaded_results')} {chosen.length} {t('items')}
              </Text>
              <Button
                size="xs"
                disabled={!canManage}
                onClick={() => open('target', chosen)}
                data-testid="search-terms-add-target"
              >
                {t('add_as_target')}
              </Button>
              <Button
                size="xs"
                variant="light"
                disabled={!canManage}
                onClick={() => open('negative', chosen)}
                data-testid="search-terms-add-negative"
              >
                {t('add_as_negative')}
              </Button>
              <Button size="xs" variant="subtle" onClick={clearSelection}>
                {t('clear')}
              </Button>
            </Group>
          )
        }
      >
        <TextInput
          size="xs"
          placeholder={t('search_terms')}
          aria-label={t('search_terms')}
          value={search}
          onChange={(e) => {
            setSearch(e.currentTarget.value);
            clearSelection();
          }}
          data-testid="search-terms-search"
        />
        {!p.fixedCampaignId && (
          <Select
            size="xs"
            aria-label={t('source_campaign')}
            placeholder={t('all_source_campaigns')}
            data={campaignList.map((c) => ({ value: c.id, label: c.campaignName }))}
            value={source}
            onChange={(v) => {
              setSource(v);
              clearSelection();
            }}
            clearable
            searchable
          />
        )}
        <Button size="xs" variant="default" onClick={refetch}>
          {t('refresh')}
        </Button>
      </CommandBar>
      {failed ? (
        <Alert color="red" data-testid="search-terms-error">
          {t('could_not_load_search_terms')}{' '}
          <Button size="xs" variant="subtle" onClick={refetch}>
            {t('retry')}
          </Button>
        </Alert>
      ) : (
        <TableSurface>
          <Table striped highlightOnHover data-testid="search-terms-table">
            <Table.Thead>
              <Table.Tr>
                <Table.Th>
                  <Checkbox
                    aria-label={t('all')}
                    checked={allChosen}
                    indeterminate={chosen.length > 0 && !allChosen}
                    disabled={shown.length === 0}
                    onChange={() => setSelected(allChosen ? new Set() : new Set(shownKeys))}
                  />
                </Table.Th>
                <Table.Th>{t('search_terms')}</Table.Th>
                <Table.Th>{t('source_campaign_ad_group')}</Table.Th>
                <Table.Th className="num">{t('clicks')}</Table.Th>
                <Table.Th className="num">{t('spend')}</Table.Th>
                <Table.Th className="num">{t('orders')}</Table.Th>
                <Table.Th className="num">ACOS</Table.Th>
                <Table.Th>{t('actions')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {terms.isPending ? (
                <Table.Tr>
                  <Table.Td colSpan={8}>{t('loading')}</Table.Td>
                </Table.Tr>
              ) : shown.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={8} data-testid="search-terms-empty">
                    {t('no_search_term_reports_in_this_scope')}
                  </Table.Td>
                </Table.Tr>
              ) : (
                shown.map((r) => {
                  const key = rowKey(r);
                  return (
                    <Table.Tr key={key} data-testid="search-term-row">
                      <Table.Td>
                        <Checkbox
                          aria-label={r.searchTerm}
                          checked={selected.has(key)}
                          onChange={() => toggle(key)}
                        />
                      </Table.Td>
                      <Table.Td>{r.searchTerm}</Table.Td>
                      <Table.Td>
                        <div>
                          {r.campaignId
                            ? (names.get(r.campaignId) ?? r.campaignId)
                            : t('unknown_source')}
                        </div>
                        <Text size="xs" c="dimmed">
                          {r.adGroupId ?? t('unknown_ad_group')}
                        </Text>
                      </Table.Td>
                      <Table.Td className="num">{r.clicks}</Table.Td>
                      <Table.Td className="num">{formatTermMoney(r.spend, p.currency)}</Table.Td>
                      <Table.Td className="num">{r.orders ?? '—'}</Table.Td>
                      <Table.Td className="num">{formatAcos(r.acos)}</Table.Td>
                      <Table.Td>
                        <Group gap={4} wrap="nowrap">
                          <Button
                            size="compact-xs"
                            variant="light"
                            disabled={!canManage}
                            onClick={() => open('target', [r])}
                          >
                            {t('add_as_target')}
                          </Button>
                          <Button
                            size="compact-xs"
                            variant="subtle"
                            disabled={!canManage}
                            onClick={() => open('negative', [r])}
                          >
                            {t('add_as_negative')}
                          </Button>
                        </Group>
                      </Table.Td>
                    </Table.Tr>
                  );
                })
              )}
            </Table.Tbody>
          </Table>
        </TableSurface>
      )}
      <DataNote>
        {t('grouped_by_source_campaign_and_ad_group_up_to_500_records_candidates_require_review_a')}
      </DataNote>
      {dialog && (
        <HarvestDialog
          mode={dialog.mode}
          rows={dialog.rows}
          accountId={p.accountId}
          campaigns={campaignList}
          currency={p.currency}
          bid={bid}
          onBid={setBid}
          onDone={clearSelection}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
}
