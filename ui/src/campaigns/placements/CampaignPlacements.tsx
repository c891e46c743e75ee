// One campaign's placements: Amazon's current bid adjustments beside the placement report (a
// missing figure is never shown as zero), one confirmed change at a time against the version read,
// and the history of changes. Only Sponsored Products campaigns take adjustments; the others show
// their figures per placement.
import { Alert, Button, Checkbox, Group, Modal, Stack, Table, Tabs, Text, TextInput } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { portfoliosApi, type PlacementHistoryEntry } from '../../foundation/api/catalogue/livePortfolios';
import { optionalQuery } from '../../foundation/api/query';
import { isApiError, request } from '../../foundation/api/request';
import { errorText } from '../../foundation/notifications/toast';
import { useAdsScope } from '../../foundation/scope';
import { useAccess } from '../../foundation/access';
import { PLACEMENTS, adjustmentFailure, parseAdjustment, placementOfReport } from './placementNames';

interface ReportRow {
  dimension?: string;
  placement?: string;
  placementName?: string;
  spend?: number | null;
  cost?: number | null;
  sales?: number | null;
  acos?: number | null;
}

export interface CampaignPlacementsProps {
  campaignId: string;
  accountId: string;
  /** False for Sponsored Brands and Display campaigns: figures only, no adjustments. */
  adjustable: boolean;
  /** Called with a status line after a confirmed change. */
  onStatus?: (text: string | null) => void;
}

export function CampaignPlacements({ campaignId, accountId, adjustable, onStatus }: CampaignPlacementsProps) {
  const { t, i18n } = useTranslation('placement');
  const scope = useAdsScope();
  const access = useAccess();
  const queryClient = useQueryClient();
  const ready = scope.isScopeReady && !!accountId;
  const currency = scope.scope.currency ?? 'USD';
  const canAdjust = adjustable && access.hasAny('ads:campaign:manage');
  const [tab, setTab] = useState<string | null>('performance');
  const [adjusting, setAdjusting] = useState<string | null>(null);

  const config = useQuery({
    queryKey: scope.scopedQueryKey(['placement-config', campaignId]),
    enabled: ready && adjustable,
    retry: false,
    queryFn: () => portfoliosApi.placements(campaignId),
  });
  const metrics = useQuery({
    queryKey: scope.scopedQueryKey(['placement-metrics', campaignId]),
    enabled: ready,
    queryFn: () =>
      request<ReportRow[]>(
        `/ads/reports${optionalQuery({
          accountId,
          startDate: scope.scope.from,
          endDate: scope.scope.to,
          attributionWindow: scope.scope.attributionWindow,
          dimension: 'placement',
          granularity: 'total',
          reportKind: 'sp_placement',
          campaignId,
        })}`,
      ),
  });
  const history = useQuery({
    queryKey: scope.scopedQueryKey(['placement-history', campaignId]),
    enabled: ready && adjustable && tab === 'history',
    queryFn: () => portfoliosApi.placementHistory(campaignId),
  });

  const moneyText = (v: unknown) =>
    typeof v === 'number' && Number.isFinite(v)
      ? new Intl.NumberFormat(i18n.language, { style: 'currency', currency }).format(v)
      : '—';
  const reportFor = (placement: string) =>
    (Array.isArray(metrics.data) ? metrics.data : []).find(
      (r) => placementOfReport(String(r.dimension ?? r.placementName ?? r.placement ?? '')) === placement,
    );
  const placementText = (p: string) => t(`workbench.${p}`, p);
  const adjustments = (e?: PlacementHistoryEntry['beforeData']) => {
    const list = e?.dynamicBidding?.placementBidding ?? [];
    return list.length ? list.map((x) => `${placementText(x.placement)}: ${x.percentage}%`).join(' / ') : '—';
  };
  const reloadConfig = () => {
    void queryClient.invalidateQueries({ queryKey: scope.scopedQueryKey(['placement-config', campaignId]) });
    void queryClient.invalidateQueries({ queryKey: scope.scopedQueryKey(['placement-history', campaignId]) });
    void metrics.refetch();
  };

  return (
    <>
      <Tabs value={tab} onChange={setTab}>
        <Tabs.List>
          <Tabs.Tab value="performance">{t('workbench.performance')}</Tabs.Tab>
          {adjustable && <Tabs.Tab value="history">{t('workbench.history')}</Tabs.Tab>}
        </Tabs.List>
        <Tabs.Panel value="performance" pt="sm">
          <Stack gap="xs">
            {config.isError && (
              <Alert color="red">
                {t('workbench.configFailed')} {errorText(config.error)}
              </Alert>
            )}
            {metrics.isError && <Alert color="yellow">{t('workbench.metricsFailed')}</Alert>}
            {config.data && (
              <Text size="sm">
                {t('workbench.readAt')} {new Date(config.data.readAt).toLocaleString(i18n.language)}
                {config.data.strategy ? ` · ${config.data.strategy}` : ''}
              </Text>
            )}
            <Table>
              <Table.Thead>
                <Table.Tr>
                  {['placement', 'current', 'spend', 'sales', 'acos', 'action'].map((k) => (
                    <Table.Th key={k}>{t(`workbench.${k}`)}</Table.Th>
                  ))}
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {PLACEMENTS.map((p) => {
                  const current = config.data?.placements.find((x) => x.placement === p)?.percentage;
                  const row = metrics.isError ? undefined : reportFor(p);
                  const acos = row?.acos;
                  return (
                    <Table.Tr key={p} data-placement={p}>
                      <Table.Td>{placementText(p)}</Table.Td>
                      <Table.Td>{current === undefined ? '—' : `${current}%`}</Table.Td>
                      <Table.Td>{moneyText(row?.spend ?? row?.cost)}</Table.Td>
                      <Table.Td>{moneyText(row?.sales)}</Table.Td>
                      <Table.Td>{typeof acos === 'number' ? `${(acos * 100).toFixed(2)}%` : '—'}</Table.Td>
                      <Table.Td>
                        <Button
                          size="compact-xs"
                          variant="light"
                          disabled={current === undefined || !canAdjust || !!adjusting}
                          onClick={() => setAdjusting(p)}
                        >
                          {t('workbench.adjust')}
                        </Button>
                      </Table.Td>
                    </Table.Tr>
                  );
                })}
              </Table.Tbody>
            </Table>
          </Stack>
        </Tabs.Panel>
        <Tabs.Panel value="history" pt="sm">
          {history.isError ? (
            <Alert color="red">
              <Group justify="space-between">
                <Text size="sm">{t('workbench.loadFailed')}</Text>
                <Button size="xs" onClick={() => void history.refetch()}>
                  {t('workbench.retry')}
                </Button>
              </Group>
            </Alert>
          ) : history.data && history.data.length === 0 ? (
            <Text>{t('workbench.noHistory')}</Text>
          ) : (
            <Table>
              <Table.Thead>
                <Table.Tr>
                  {['time', 'before', 'after', 'actor'].map((k) => (
                    <Table.Th key={k}>{t(`workbench.${k}`)}</Table.Th>
                  ))}
                </Table.Tr>
              </Table.Thead>
              <Table.Tbody>
                {(history.data ?? []).map((e) => (
                  <Table.Tr key={e.id}>
                    <Table.Td>{new Date(e.performedAt).toLocaleString(i18n.language)}</Table.Td>
                    <Table.Td>{adjustments(e.beforeData)}</Table.Td>
                    <Table.Td>{adjustments(e.afterData)}</Table.Td>
                    <Table.Td>{e.performedBy || '—'}</Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          )}
        </Tabs.Panel>
      </Tabs>
    {adjusting && config.data && (
      <AdjustDialog
        campaignId={campaignId}
        campaignName={config.data.campaignName}
        placement={adjusting}
        placementLabel={placementText(adjusting)}
        current={config.data.placements.find((x) => x.placement === adjusting)?.percentage ?? 0}
        expectedVersion={config.data.expectedVersion}
        onClose={() => {
          setAdjusting(null);
          reloadConfig();
        }}
        onSaved={(forCampaign) => {
          reloadConfig();
          // A late answer for another campaign says nothing about the one shown now.
          if (forCampaign === campaignId) {
            setAdjusting(null);
            onStatus?.(t('workbench.saved'));
          }
        }}
      />
    )}
    </>
  );
}

function AdjustDialog(p: {
  campaignId: string;
  campaignName: string;
  placement: string;
  placementLabel: string;
  current: number;
  expectedVersion: string;
  onClose: () => void;
  onSaved: (campaignId: string) => void;
}) {
  const { t } = useTranslation('placement');
  const [entry, setEntry] = useState(String(p.current));
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const sentFor = useRef(p.campaignId);
  const value = parseAdjustment(entry);
  const submit = async () => {
    if (value === null) return;
    setBusy(true);
    setMessage(null);
    sentFor.current = p.campaignId;
    try {
      const answer: unknown = await portfoliosApi.changePlacement(p.campaignId, p.expectedVersion, p.placement, value);
      // A 202 saying "unknown" is no confirmation: keep the dialog and say so.
      if ((answer as { status?: unknown } | null)?.status === 'unknown') {
        setMessage(t('workbench.unknown'));
        setConfirmed(false);
        return;
      }
      p.onSaved(sentFor.current);
    } catch (e) {
      const failure = isApiError(e) ? adjustmentFailure(e.status, e.responseBody) : 'unknown';
      setMessage(`${t(`workbench.${failure}`)} ${errorText(e)}`);
      setConfirmed(false);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal opened onClose={() => !busy && p.onClose()} title={t('workbench.adjust')}>
      <Stack gap="sm">
        <Text fw={500}>
          {p.campaignName} · {p.placementLabel}
        </Text>
        <Text size="sm">
          {t('workbench.current')}: {p.current}% → {entry}%
        </Text>
        <TextInput
          label={t('workbench.percentage')}
          value={entry}
          error={value === null ? t('workbench.invalid') : undefined}
          onChange={(e) => {
            setEntry(e.currentTarget.value);
            setConfirmed(false);
          }}
        />
        <Text size="sm" c="dimmed">
          {t('workbench.noPrediction')}
        </Text>
        <Checkbox label={t('workbench.confirm')} checked={confirmed} onChange={(e) => setConfirmed(e.currentTarget.checked)} />
        {message && <Text c="red" size="sm">{message}</Text>}
        <Group justify="flex-end">
          <Button variant="default" disabled={busy} onClick={p.onClose}>
            {t('workbench.cancel')}
          </Button>
          <Button
            loading={busy}
            disabled={value === null || !confirmed || value === p.current}
            onClick={() => void submit()}
          >
            {t('workbench.submit')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
