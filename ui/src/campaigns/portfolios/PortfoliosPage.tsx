// Portfolios of the scope's ad account, read live from Amazon: caps and counts, the create and
// edit dialog, and moving campaigns between portfolios with per-item results. Every change needs a
// ticked confirmation and carries a request id; a failure asks for a refresh instead of a retry.
import {
  Alert,
  Button,
  Checkbox,
  Group,
  Modal,
  NumberInput,
  Select,
  Stack,
  Table,
  Tabs,
  Text,
  TextInput,
} from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  portfoliosApi,
  type LivePortfolio,
  type MoveResult,
  type PortfolioCampaign,
} from '../../foundation/api/catalogue/livePortfolios';
import { errorText } from '../../foundation/notifications/toast';
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { useAccess } from '../../foundation/access';
import { campaignsIn, formValid, newRequestId, type Policy, type PortfolioForm } from './portfolioForm';

const POLICIES: Policy[] = ['NO_CAP', 'MONTHLY_RECURRING', 'DATE_RANGE'];

function money(value: unknown, currency: string, lng: string): string {
  const n = typeof value === 'string' ? Number(value) : value;
  if (typeof n !== 'number' || !Number.isFinite(n)) return '—';
  return new Intl.NumberFormat(lng, { style: 'currency', currency }).format(n);
}

export default function PortfoliosPage() {
  const { t, i18n } = useTranslation('portfolio');
  const scope = useAdsScope();
  const access = useAccess();
  const queryClient = useQueryClient();
  const accountId = scope.activeAccount ? String(scope.activeAccount.id) : '';
  const ready = scope.isScopeReady && !!accountId;
  const canManage = access.hasAny('ads:portfolio:manage');
  const scopeCurrency = (scope.activeAccount as { currencyCode?: string } | null)?.currencyCode ?? 'USD';

  const portfolios = useQuery({
    queryKey: scope.scopedQueryKey(['live-portfolios']),
    enabled: ready,
    queryFn: () => portfoliosApi.list(accountId),
  });
  const campaigns = useQuery({
    queryKey: scope.scopedQueryKey(['portfolio-campaigns']),
    enabled: ready,
    queryFn: () => portfoliosApi.campaigns(accountId),
  });
  const [tab, setTab] = useState<string | null>('portfolios');
  const [filter, setFilter] = useState('all');
  const [chosen, setChosen] = useState<string[]>([]);
  const [editing, setEditing] = useState<LivePortfolio | 'new' | null>(null);
  const [moving, setMoving] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [results, setResults] = useState<MoveResult | null>(null);

  useEffect(() => {
    setEditing(null);
    setMoving(false);
    setChosen([]);
    setFilter('all');
    setStatus(null);
    setResults(null);
  }, [accountId]);

  const reload = () => {
    void queryClient.invalidateQueries({ queryKey: scope.scopedQueryKey(['live-portfolios']) });
    void queryClient.invalidateQueries({ queryKey: scope.scopedQueryKey(['portfolio-campaigns']) });
  };

  const rows = useMemo(() => campaigns.data?.items ?? [], [campaigns.data]);
  const partial = campaigns.data?.errors ?? [];
  const counts = useMemo(() => {
    const m = new Map<string, number>();
    for (const r of rows) if (r.portfolioId) m.set(r.portfolioId, (m.get(r.portfolioId) ?? 0) + 1);
    return m;
  }, [rows]);
  const countsKnown = campaigns.isSuccess && partial.length === 0;
  const names = new Map((portfolios.data ?? []).map((p) => [p.portfolioId, p.portfolioName]));
  const shown = campaignsIn(rows, filter);
  const choosable = shown.filter((r) => r.state.toLowerCase() !== 'archived');

  return (
    <PageFrame code="B07">
      <PageHeading
        title={t('workbench.title')}
        actions={
          <Group>
            <Button variant="default" disabled={!ready} onClick={reload}>
              {t('workbench.refresh')}
            </Button>
            <Button disabled={!ready || !canManage} onClick={() => setEditing('new')}>
              {t('workbench.create')}
            </Button>
          </Group>
        }
      />
      <ScopeBar />
      <Text size="sm" c="dimmed">
        {t('workbench.note')}
      </Text>
      {status && <Alert>{status}</Alert>}
      {!ready ? (
        <Text>{t('workbench.chooseAccount')}</Text>
      ) : portfolios.isError ? (
        <Alert color="red">
          <Group justify="space-between">
            <Text size="sm">
              {t('workbench.loadFailed')} {errorText(portfolios.error)}
            </Text>
            <Button size="xs" onClick={() => void portfolios.refetch()}>
              {t('workbench.retry')}
            </Button>
          </Group>
        </Alert>
      ) : (
        <Tabs value={tab} onChange={setTab}>
          <Tabs.List>
            <Tabs.Tab value="portfolios">{t('workbench.portfolios')}</Tabs.Tab>
            <Tabs.Tab value="campaigns">{t('workbench.campaigns')}</Tabs.Tab>
          </Tabs.List>
          <Tabs.Panel value="portfolios" pt="sm">
            <Table striped>
              <Table.Thead>
                <Table.Tr>
                  {['name', 'policy', 'cap', 'period', 'count', 'status', 'action'].map((k) => (
                    <Table.Th key={k}>{t(`workbench.${k}`)}</Table.Th>
                  ))}
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {(portfolios.data ?? []).map((p) => {
                  const policy = p.budgetPolicy ?? 'NO_CAP';
                  return (
                    <Table.Tr key={p.id}>
                      <Table.Td>
                        <Button
                          variant="subtle"
                          size="compact-sm"
                          onClick={() => {
                            setFilter(p.portfolioId);
                            setChosen([]);
                            setTab('campaigns');
                          }}
                        >
                          {p.portfolioName}
                        </Button>
                      </Table.Td>
                      <Table.Td>{t(`workbench.${policy}`)}</Table.Td>
                      <Table.Td>{money(p.budgetAmount, p.budgetCurrency || scopeCurrency, i18n.language)}</Table.Td>
                      <Table.Td>
                        {policy === 'DATE_RANGE'
                          ? `${(p.startDate ?? '').slice(0, 10)} – ${(p.endDate ?? '').slice(0, 10)}`
                          : policy === 'MONTHLY_RECURRING'
                            ? t('workbench.monthly')
                            : '—'}
                      </Table.Td>
                      <Table.Td>{countsKnown ? (counts.get(p.portfolioId) ?? 0) : '—'}</Table.Td>
                      <Table.Td>
                        {p.inBudget === false
                          ? t('workbench.capReached')
                          : p.inBudget === true
                            ? t('workbench.withinBudget')
                            : t('workbench.unknownStatus')}
                      </Table.Td>
                      <Table.Td>
                        <Button size="compact-xs" variant="light" disabled={!canManage} onClick={() => setEditing(p)}>
                          {t('workbench.edit')}
                        </Button>
                      </Table.Td>
                    </Table.Tr>
                  );
                })}
              </Table.Tbody>
            </Table>
            {portfolios.isSuccess && portfolios.data.length === 0 && <Text>{t('workbench.empty')}</Text>}
          </Tabs.Panel>
          <Tabs.Panel value="campaigns" pt="sm">
            <Stack gap="xs">
              <Group>
                <Select
                  label={t('workbench.portfolio')}
                  value={filter}
                  onChange={(v) => {
                    setFilter(v ?? 'all');
                    setChosen([]);
                  }}
                  data={[
                    { value: 'all', label: t('workbench.all') },
                    { value: 'none', label: t('workbench.unassigned') },
                    ...(portfolios.data ?? []).map((p) => ({ value: p.id, label: p.portfolioName })),
                  ]}
                />
                <Button
                  mt="lg"
                  disabled={chosen.length === 0 || !canManage || !access.hasAny('ads:campaign:manage')}
                  onClick={() => setMoving(true)}
                >
                  {t('workbench.move')} ({chosen.length})
                </Button>
              </Group>
              {partial.map((e) => (
                <Alert key={e.type} color="yellow">
                  {e.type.toUpperCase()}: {t('workbench.partial')} {e.message}
                </Alert>
              ))}
              <Table>
                <Table.Thead>
                  <Table.Tr>
                    <Table.Th>
                      <Checkbox
                        aria-label={t('workbench.all')}
                        checked={choosable.length > 0 && choosable.every((r) => chosen.includes(r.id))}
                        onChange={(e) => setChosen(e.currentTarget.checked ? choosable.map((r) => r.id) : [])}
                      />
                    </Table.Th>
                    <Table.Th>{t('workbench.campaign')}</Table.Th>
                    <Table.Th>{t('workbench.type')}</Table.Th>
                    <Table.Th>{t('workbench.portfolio')}</Table.Th>
                    <Table.Th>{t('workbench.status')}</Table.Th>
                  </Table.Tr>
                </Table.Thead>
                <Table.Tbody>
                  {shown.map((r) => (
                    <Table.Tr key={r.id}>
                      <Table.Td>
                        <Checkbox
                          aria-label={r.name}
                          disabled={r.state.toLowerCase() === 'archived'}
                          checked={chosen.includes(r.id)}
                          onChange={(e) =>
                            setChosen((c) =>
                              e.currentTarget.checked ? [...c, r.id] : c.filter((id) => id !== r.id),
                            )
                          }
                        />
                      </Table.Td>
                      <Table.Td>{r.name}</Table.Td>
                      <Table.Td>{r.type.toUpperCase()}</Table.Td>
                      <Table.Td>
                        {r.portfolioId ? (names.get(r.portfolioId) ?? r.portfolioId) : t('workbench.unassigned')}
                      </Table.Td>
                      <Table.Td>{r.state}</Table.Td>
                    </Table.Tr>
                  ))}
                </Table.Tbody>
              </Table>
              {campaigns.isSuccess && shown.length === 0 && <Text>{t('workbench.noCampaigns')}</Text>}
              {results && <MoveResults results={results} rows={rows} />}
            </Stack>
          </Tabs.Panel>
        </Tabs>
      )}
      {editing && (
        <PortfolioDialog
          portfolio={editing === 'new' ? null : editing}
          accountId={accountId}
          currency={scopeCurrency}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            setStatus(t('workbench.saved'));
            reload();
          }}
        />
      )}
      {moving && (
        <MoveDialog
          chosen={rows.filter((r) => chosen.includes(r.id))}
          portfolios={portfolios.data ?? []}
          accountId={accountId}
          onClose={() => setMoving(false)}
          onMoved={(r) => {
            setMoving(false);
            setResults(r);
            setChosen([]);
            reload();
          }}
        />
      )}
    </PageFrame>
  );
}

function PortfolioDialog(p: {
  portfolio: LivePortfolio | null;
  accountId: string;
  currency: string;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation('portfolio');
  const [requestId] = useState(newRequestId);
  const [form, setForm] = useState<PortfolioForm>(() => ({
    name: p.portfolio?.portfolioName ?? '',
    policy: p.portfolio?.budgetPolicy ?? 'NO_CAP',
    cap: p.portfolio?.budgetAmount === undefined || p.portfolio?.budgetAmount === null ? '' : String(p.portfolio.budgetAmount),
    start: (p.portfolio?.startDate ?? '').slice(0, 10),
    end: (p.portfolio?.endDate ?? '').slice(0, 10),
  }));
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const set = (patch: Partial<PortfolioForm>) => {
    setForm((f) => ({ ...f, ...patch }));
    setConfirmed(false);
  };
  const submit = async () => {
    setBusy(true);
    setMessage(null);
    const body = {
      portfolioName: form.name.trim(),
      budgetPolicy: form.policy,
      budgetAmount: form.policy === 'NO_CAP' ? null : Number(form.cap),
      startDate: form.policy === 'DATE_RANGE' ? form.start : null,
      endDate: form.policy === 'DATE_RANGE' ? form.end : null,
      accountId: p.accountId,
      confirmed: true as const,
      requestId,
      ...(p.portfolio ? { expectedVersion: p.portfolio.expectedVersion } : {}),
    };
    try {
      if (p.portfolio) await portfoliosApi.update(p.portfolio.id, body);
      else await portfoliosApi.create(body);
      p.onSaved();
    } catch (e) {
      setMessage(`${t('workbench.unknown')} ${errorText(e)}`);
      setConfirmed(false);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened onClose={() => !busy && p.onClose()} title={p.portfolio ? t('workbench.edit') : t('workbench.create')}>
      <Stack gap="sm">
        <TextInput label={t('workbench.name')} maxLength={255} value={form.name} onChange={(e) => set({ name: e.currentTarget.value })} />
        <Select
          label={t('workbench.policy')}
          value={form.policy}
          onChange={(v) => set({ policy: (v as Policy) ?? 'NO_CAP' })}
          data={POLICIES.map((v) => ({ value: v, label: t(`workbench.${v}`) }))}
        />
        {form.policy !== 'NO_CAP' && (
          <NumberInput
            label={`${t('workbench.cap')} ${p.currency}`}
            min={0.01}
            step={0.01}
            decimalScale={2}
            value={form.cap}
            onChange={(v) => set({ cap: String(v) })}
          />
        )}
        {form.policy === 'DATE_RANGE' && (
          <Group grow>
            <TextInput type="date" label={t('workbench.start')} value={form.start} onChange={(e) => set({ start: e.currentTarget.value })} />
            <TextInput type="date" label={t('workbench.end')} value={form.end} onChange={(e) => set({ end: e.currentTarget.value })} />
          </Group>
        )}
        <Text size="sm">{t('workbench.budgetNotice')}</Text>
        <Checkbox label={t('workbench.confirm')} checked={confirmed} onChange={(e) => setConfirmed(e.currentTarget.checked)} />
        {message && <Text c="red" size="sm">{message}</Text>}
        <Group justify="flex-end">
          <Button variant="default" disabled={busy} onClick={p.onClose}>
            {t('workbench.cancel')}
          </Button>
          <Button loading={busy} disabled={!formValid(form, confirmed)} onClick={() => void submit()}>
            {t('workbench.submit')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function MoveDialog(p: {
  chosen: PortfolioCampaign[];
  portfolios: LivePortfolio[];
  accountId: string;
  onClose: () => void;
  onMoved: (r: MoveResult) => void;
}) {
  const { t } = useTranslation('portfolio');
  const [requestId] = useState(newRequestId);
  const [destination, setDestination] = useState('none');
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const target = p.portfolios.find((x) => x.id === destination);
  const submit = async () => {
    setBusy(true);
    setMessage(null);
    try {
      p.onMoved(
        await portfoliosApi.move({
          accountId: p.accountId,
          confirmed: true,
          requestId,
          portfolioId: target ? target.portfolioId : null,
          items: p.chosen.map((c) => ({
            type: c.type,
            campaignId: c.campaignId,
            expectedPortfolioId: c.portfolioId ?? null,
          })),
        }),
      );
    } catch (e) {
      setMessage(`${t('workbench.unknown')} ${errorText(e)}`);
      setConfirmed(false);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened onClose={() => !busy && p.onClose()} title={t('workbench.move')}>
      <Stack gap="sm">
        <Text size="sm">
          {p.chosen.length} {t('workbench.selected')}
        </Text>
        <Text size="sm" fw={500}>
          {p.chosen.map((c) => c.name).join(', ')}
        </Text>
        <Select
          label={t('workbench.destination')}
          value={destination}
          onChange={(v) => {
            setDestination(v ?? 'none');
            setConfirmed(false);
          }}
          data={[
            { value: 'none', label: t('workbench.unassigned') },
            ...p.portfolios.map((x) => ({ value: x.id, label: x.portfolioName })),
          ]}
        />
        <Text size="sm">{t('workbench.moveNotice')}</Text>
        <Checkbox label={t('workbench.confirm')} checked={confirmed} onChange={(e) => setConfirmed(e.currentTarget.checked)} />
        {message && <Text c="red" size="sm">{message}</Text>}
        <Group justify="flex-end">
          <Button variant="default" disabled={busy} onClick={p.onClose}>
            {t('workbench.cancel')}
          </Button>
          <Button loading={busy} disabled={!confirmed} onClick={() => void submit()}>
            {t('workbench.submit')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

function MoveResults({ results, rows }: { results: MoveResult; rows: PortfolioCampaign[] }) {
  const { t } = useTranslation('portfolio');
  return (
    <Stack gap={4}>
      <Text fw={500}>{t('workbench.results')}</Text>
      <Table>
        <Table.Thead>
          <Table.Tr>
            <Table.Th>{t('workbench.campaign')}</Table.Th>
            <Table.Th>{t('workbench.result')}</Table.Th>
            <Table.Th>{t('workbench.detail')}</Table.Th>
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          {results.items.map((r) => (
            <Table.Tr key={`${r.type}-${r.campaignId}`}>
              <Table.Td>
                {rows.find((c) => c.campaignId === r.campaignId && c.type === r.type)?.name ?? r.campaignId}
              </Table.Td>
              <Table.Td>{t(`workbench.${r.status}`)}</Table.Td>
              <Table.Td>{r.message || t('workbench.confirmed')}</Table.Td>
            </Table.Tr>
          ))}
        </Table.Tbody>
      </Table>
    </Stack>
  );
}
