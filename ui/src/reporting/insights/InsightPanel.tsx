// The AI analysis panel of one campaign: a read-only explanation and, for users who manage
// campaigns, budget proposals that go through a preview of Amazon's state and an approval.
// Shown in the dashboard's drawer and in campaign detail; it has no route of its own.
import { useState } from 'react';
import { Alert, Badge, Button, Divider, Group, Paper, Skeleton, Stack, Text } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import {
  insightKeys,
  insightQueries,
  insightsApi,
  type InsightResult,
  type InsightUsage,
  type Scenario,
} from '../../foundation/api/catalogue/insights';
import { useAccess } from '../../foundation/access';
import { ActionHistory } from './ActionHistory';
import { costLines, evidenceValue } from './insightText';
import { ProposalBox } from './ProposalBox';
import { useExpiry } from './useExpiry';
import '@mantine/core/styles/Paper.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Divider.css';

export interface InsightScope {
  adAccountId: string | null;
  profileId?: string | null;
  from: string;
  to: string;
  attributionWindow: string;
  currency?: string | null;
}

export interface InsightPanelProps {
  campaignId: string;
  campaignName?: string;
  scope: InsightScope;
}

/** Rebuilt from scratch when the campaign or the scope changes. */
export function InsightPanel(props: InsightPanelProps) {
  const s = props.scope;
  return <PanelBody key={[props.campaignId, s.adAccountId, s.from, s.to, s.attributionWindow].join('|')} {...props} />;
}

function errorMessage(e: unknown): { message: string | null; usage?: InsightUsage } {
  const body = (e as { body?: { message?: unknown; usage?: InsightUsage } } | null)?.body;
  if (body && typeof body.message === 'string') return { message: body.message, usage: body.usage };
  return { message: e instanceof Error && e.message ? e.message : null };
}

function PanelBody({ campaignId, campaignName, scope }: InsightPanelProps) {
  const { t, i18n } = useTranslation('insight');
  const access = useAccess();
  const queryClient = useQueryClient();
  const canRead = access.has('ads:campaign:read') && access.has('platform:orvane:read') && Boolean(scope.adAccountId);
  const canManage = access.has('ads:campaign:manage');
  const capabilities = useQuery(insightQueries.capabilities(canRead));
  const [result, setResult] = useState<{ scenario: Scenario; data: InsightResult } | null>(null);
  const [failure, setFailure] = useState<{ message: string | null; usage?: InsightUsage } | null>(null);
  const [running, setRunning] = useState(false);
  const expired = useExpiry(result?.data.expiresAt);

  if (!canRead)
    return (
      <Alert color="gray" variant="light">
        {t('noPermission')}
      </Alert>
    );
  const scenarios = capabilities.data ?? [];
  const canExplain = scenarios.includes('explain_performance');
  const canBudget = canManage && scenarios.includes('budget_candidates');

  const refreshAfterAction = () => {
    void queryClient.invalidateQueries({ queryKey: insightKeys.history(scope.adAccountId!, campaignId) });
    void queryClient.invalidateQueries({
      predicate: (q) => q.queryKey.includes('ad-campaign-detail') && q.queryKey.map(String).includes(campaignId),
    });
  };

  async function run(scenario: Scenario) {
    if (running) return;
    setRunning(true);
    try {
      const data = await insightsApi.analyse({
        scenario,
        campaignId,
        adAccountId: scope.adAccountId!,
        attributionWindow: scope.attributionWindow,
        from: scope.from,
        to: scope.to,
      });
      setResult({ scenario, data });
      setFailure(null);
    } catch (e) {
      setResult(null);
      setFailure(errorMessage(e));
    } finally {
      setRunning(false);
    }
  }

  const usageLine = (usage: InsightUsage | undefined) => {
    if (!usage) return null;
    const costs = costLines(usage, i18n.language, t('usage.unknownCurrency'));
    return (
      <Text size="xs" c="dimmed">
        {typeof usage.totalTokens === 'number' && t('usage.tokens', { n: usage.totalTokens })}
        {costs === null
          ? ` ${t('usage.unknownCurrency')}`
          : costs.map((c, i) => <span key={i}> {t('usage.cost', { c: c.amount, currency: c.currency })}</span>)}
      </Text>
    );
  };

  const r = result?.data;
  return (
    <Stack gap="sm" className="insight-panel" data-campaign={campaignId}>
      <Group justify="space-between">
        <Text fw={600}>
          ✦ {t('title')}
          {campaignName ? ` · ${campaignName}` : ''}
        </Text>
        <Group gap="xs">
          <Button size="xs" disabled={!canExplain} loading={running} onClick={() => void run('explain_performance')}>
            {r ? t('reanalyze') : t('analyze')}
          </Button>
          {canBudget && (
            <Button size="xs" variant="light" loading={running} onClick={() => void run('budget_candidates')}>
              {t('action.analyze')}
            </Button>
          )}
        </Group>
      </Group>
      {capabilities.isError && <Alert color="yellow">{t('capabilityUnavailable')}</Alert>}
      {capabilities.isSuccess && scenarios.length === 0 && <Alert color="yellow">{t('disabled')}</Alert>}
      <Text size="xs" c="dimmed">
        {t('range', { from: scope.from, to: scope.to })}
      </Text>
      {running ? (
        <div>
          <Skeleton height={10} mb={6} />
          <Skeleton height={10} mb={6} />
          <Skeleton height={10} mb={6} />
          <Text size="sm">{t('analyzing')}</Text>
        </div>
      ) : failure ? (
        <Alert color="red" title={t('error.title')}>
          {failure.message ?? t('error.generic')}
          {usageLine(failure.usage)}
        </Alert>
      ) : r && expired ? (
        <Alert color="yellow">{t('expired')}</Alert>
      ) : r ? (
        r.source === 'no-data' || r.dataQuality === 'insufficient' ? (
          <Text size="sm" data-testid="insight-insufficient">
            {t('insufficientData')}
          </Text>
        ) : (
          <Paper p="sm" withBorder data-testid="insight-result">
            <ol className="insight-findings">
              {r.findings.map((f, i) => (
                <li key={f.id ?? i}>
                  {i + 1}. {f.summary}
                  <div>
                    <Badge size="xs" color={f.dataQuality === 'sufficient' ? 'green' : 'yellow'} variant="light">
                      {t(`quality.${f.dataQuality}`)}
                    </Badge>
                    {f.limitations.map((l, j) => (
                      <span key={j}> · {l}</span>
                    ))}
                  </div>
                </li>
              ))}
            </ol>
            {r.evidence.map((ev) => (
              <Text size="xs" key={ev.id}>
                {ev.label}: {evidenceValue(ev.value)} {ev.unit} · {ev.period}
              </Text>
            ))}
            {canBudget &&
              r.insightId &&
              (r.proposals ?? []).map((p) => (
                <ProposalBox key={p.id} insightId={r.insightId} proposal={p} evidence={r.evidence} onChanged={refreshAfterAction} />
              ))}
            <Divider my="xs" />
            {usageLine(r.usage)}
          </Paper>
        )
      ) : (
        canExplain && <Text size="sm">{t('hint')}</Text>
      )}
      {canManage && scope.adAccountId && (
        <ActionHistory accountId={scope.adAccountId} campaignId={campaignId} onChanged={refreshAfterAction} />
      )}
    </Stack>
  );
}

export default InsightPanel;
