// "/ad-accounts": the enterprise's seller shops and their Amazon Ads authorization. The server
// drives every authorization; this page starts it, follows it by polling, and shows the outcome.
import { Alert, Button, Group, Loader, Pagination, SegmentedControl, Stack, Text, TextInput } from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccess } from '../../foundation/access/useAccess';
import { accountsApi, type AdAccount } from '../../foundation/api/catalogue/accounts';
import { errorText } from '../../foundation/notifications/toast';
import { CommandBar, MetricStrip, PageFrame, PageHeading, Panel, TableSurface } from '../../foundation/page';
import { useAdsScope } from '../../foundation/scope/AdsScopeProvider';
import { session } from '../../foundation/session';
import { isTerminal, type AttemptMode } from './attempt';
import { AccountDetailsDialog } from './AccountDetailsDialog';
import { DisconnectDialog } from './DisconnectDialog';
import { ProgressDialog } from './ProgressDialog';
import { buildShopRows, filterRows, pageOf, type ShopFilter, type ShopRow } from './shopRows';
import { ShopTable } from './ShopTable';
import { useAuthorization } from './useAuthorization';
import './styles';

/** Every read the page's refresh makes stale. */
export const REFRESHED_PREFIXES = [
  'ads-overview',
  'ads-accounts',
  'ads-scope-accounts',
  'ads-authorization-shops',
  'ads-authorization-status',
  'ads-profiles',
  'ads-account-report-status',
] as const;

function ReadOnlyAccounts({ accounts, onOpen }: { accounts: AdAccount[]; onOpen: (a: AdAccount) => void }) {
  const { t } = useTranslation('authz');
  return (
    <Stack gap="sm">
      <Alert color="gray">{t('unified.noPermission')}</Alert>
      <Group gap="xs">
        {accounts.map((a) => (
          <Button key={String(a.id)} variant="default" onClick={() => onOpen(a)}>
            {a.accountName || String(a.id)}
          </Button>
        ))}
      </Group>
    </Stack>
  );
}

export default function AdAccountsPage() {
  const { t } = useTranslation('authz');
  const access = useAccess();
  const canManage = access.has('ads:campaign:manage');
  const client = useQueryClient();
  const { scope, setScope } = useAdsScope();
  const orgId = session().organisationId();

  const accounts = useQuery({ queryKey: ['ads-accounts'], queryFn: () => accountsApi.list() });
  const shops = useQuery({
    queryKey: ['ads-authorization-shops'],
    queryFn: () => accountsApi.shops(),
    enabled: canManage,
    retry: false,
  });
  const status = useQuery({
    queryKey: ['ads-authorization-status'],
    queryFn: () => accountsApi.authorizationStatus(),
    enabled: canManage,
    retry: false,
  });

  const refresh = useCallback(
    () => Promise.all(REFRESHED_PREFIXES.map((p) => client.invalidateQueries({ queryKey: [p] }))),
    [client],
  );
  const auth = useAuthorization({
    orgId,
    onCompleted: (accountId) => {
      void refresh().then(() => setScope({ adAccountId: accountId, profileId: null }));
    },
  });

  const [filter, setFilter] = useState<ShopFilter>('all');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [details, setDetails] = useState<{ account: AdAccount; title: string } | null>(null);
  const [disconnecting, setDisconnecting] = useState<ShopRow | null>(null);

  const rows = useMemo(
    () => buildShopRows(Array.isArray(shops.data) ? shops.data : [], accounts.data ?? []),
    [shops.data, accounts.data],
  );
  const filtered = useMemo(() => filterRows(rows, filter, search), [rows, filter, search]);
  const paged = pageOf(filtered, page);
  const loading = accounts.isLoading || shops.isLoading;
  const loadErrors = [accounts.error, shops.error, status.error].filter(Boolean);
  const configured = status.data?.configured === true;
  const attempt = auth.session;
  const openShopId = attempt && !isTerminal(attempt.status) ? attempt.shopId : null;
  const shopName = (id: string | undefined) => rows.find((r) => r.shop.id === id)?.shop.shopName;

  const disconnect = useMutation({
    mutationFn: (accountId: string) => accountsApi.disconnect(accountId, true),
    onSuccess: (_answer, accountId) => {
      if (scope.adAccountId === accountId) setScope({ adAccountId: null, profileId: null });
      setDisconnecting(null);
      setDetails(null);
      void refresh();
    },
  });

  const startFor = (row: ShopRow, mode: AttemptMode) => {
    setDialogOpen(true);
    void auth.start(row.shop.id, mode);
  };

  const counter = (n: number) => (loading ? '—' : String(n));
  return (
    <PageFrame data-testid="ad-accounts-page">
      <PageHeading
        title={t('list.title')}
        actions={
          <Button variant="default" onClick={() => void refresh()}>
            {t('list.refresh')}
          </Button>
        }
      >
        <Text size="sm" c="dimmed">
          {t('list.subtitle')}
        </Text>
      </PageHeading>
      {!canManage ? (
        <ReadOnlyAccounts
          accounts={accounts.data ?? []}
          onOpen={(a) => setDetails({ account: a, title: a.accountName || String(a.id) })}
        />
      ) : (
        <>
          <MetricStrip
            metrics={[
              { key: 'shops', label: t('list.shops'), value: counter(rows.length) },
              { key: 'connected', label: t('list.connected'), value: counter(rows.filter((r) => r.connected).length) },
              { key: 'pending', label: t('list.pending'), value: counter(rows.filter((r) => !r.connected).length) },
            ]}
          />
          {loadErrors.map((e, i) => (
            <Alert key={i} color="red">
              {errorText(e)}
            </Alert>
          ))}
          {status.data && !configured && <Alert color="yellow">{status.data.message}</Alert>}
          {attempt && !dialogOpen && (
            <Alert color="blue" data-testid="auth-banner">
              <Group justify="space-between">
                <Text size="sm">
                  {shopName(attempt.shopId) ?? t('list.shop')} · {t(`unified.status.${attempt.status}`)}
                </Text>
                <Button size="xs" onClick={() => setDialogOpen(true)}>
                  {t('list.progress')}
                </Button>
              </Group>
            </Alert>
          )}
          {auth.error && (!dialogOpen || !attempt) && (
            <Text c="red" size="sm" role="alert">
              {auth.error}
            </Text>
          )}
          <Panel>
            <CommandBar
              end={
                <TextInput
                  aria-label={t('list.search')}
                  placeholder={t('list.searchPlaceholder')}
                  value={search}
                  onChange={(e) => {
                    setSearch(e.currentTarget.value);
                    setPage(1);
                  }}
                />
              }
            >
              <SegmentedControl
                aria-label={t('list.filter')}
                value={filter}
                onChange={(v) => {
                  setFilter(v as ShopFilter);
                  setPage(1);
                }}
                data={[
                  { value: 'all', label: t('list.all') },
                  { value: 'pending', label: t('list.pending') },
                  { value: 'connected', label: t('list.connected') },
                ]}
              />
            </CommandBar>
            <TableSurface
              foot={
                <Group justify="space-between">
                  <Text size="sm">{t('list.total', { count: filtered.length })}</Text>
                  <Pagination
                    aria-label={t('list.pagination')}
                    total={paged.pages}
                    value={paged.page}
                    onChange={setPage}
                    size="sm"
                  />
                </Group>
              }
            >
              {loading ? (
                <Loader />
              ) : paged.rows.length === 0 ? (
                <Text size="sm" p="md">
                  {t(loadErrors.length ? 'list.loadFailed' : 'list.empty')}
                </Text>
              ) : (
                <ShopTable
                  rows={paged.rows}
                  state={{
                    openShopId,
                    busy: auth.busy,
                    busyShop: auth.busyShop,
                    configured,
                    disconnecting: disconnect.isPending,
                    canReadReports: access.has('ads:report:read'),
                  }}
                  on={{
                    onAuthorize: startFor,
                    onProgress: () => setDialogOpen(true),
                    onDisconnect: (row) => {
                      disconnect.reset();
                      setDisconnecting(row);
                    },
                    onDetails: (row) =>
                      row.account && setDetails({ account: row.account, title: row.shop.shopName || String(row.account.id) }),
                  }}
                />
              )}
            </TableSurface>
          </Panel>
        </>
      )}
      {attempt && (
        <ProgressDialog
          opened={dialogOpen}
          shopName={shopName(attempt.shopId) ?? t('list.shop')}
          attempt={attempt}
          busy={auth.busy}
          error={auth.error}
          pollError={auth.pollError}
          copied={auth.copied}
          onClose={() => setDialogOpen(false)}
          onAction={(kind) => void auth.action(kind)}
          onRestart={() => void auth.start(attempt.shopId, attempt.mode)}
        />
      )}
      {disconnecting?.account && (
        <DisconnectDialog
          name={disconnecting.shop.shopName || String(disconnecting.account.id)}
          running={disconnect.isPending}
          failed={disconnect.isError}
          onCancel={() => setDisconnecting(null)}
          onConfirm={() => disconnect.mutate(String(disconnecting.account!.id))}
        />
      )}
      {details && (
        <AccountDetailsDialog
          account={details.account}
          title={details.title}
          canManage={canManage}
          onClose={() => setDetails(null)}
        />
      )}
    </PageFrame>
  );
}
