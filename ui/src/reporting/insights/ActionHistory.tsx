// The user's latest AI actions on the campaign, with read-only reconciliation.
import { useState } from 'react';
import { Alert, Button, Paper, Stack, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { insightQueries, insightsApi } from '../../foundation/api/catalogue/insights';

export function ActionHistory({
  accountId,
  campaignId,
  onChanged,
}: {
  accountId: string;
  campaignId: string;
  onChanged: () => void;
}) {
  const { t, i18n } = useTranslation('insight');
  const history = useQuery(insightQueries.history(accountId, campaignId, true));
  const [selected, setSelected] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  async function reconcile(id: string) {
    if (running) return;
    setRunning(true);
    setError(null);
    try {
      await insightsApi.reconcile(id);
      setSelected(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setRunning(false);
      onChanged();
    }
  }

  return (
    <Paper withBorder p="sm" className="insight-history" aria-label={t('action.history')}>
      <Text fw={600}>{t('action.history')}</Text>
      <Button size="compact-xs" variant="subtle" onClick={() => void history.refetch()}>
        {t('action.refresh')}
      </Button>
      {history.isPending ? (
        <Text size="sm">{t('action.loading')}</Text>
      ) : history.isError ? (
        <Alert color="yellow" variant="light">
          {t('action.historyError')}
        </Alert>
      ) : history.data.length === 0 ? (
        <Text size="sm">{t('action.empty')}</Text>
      ) : (
        <Stack gap="xs" mt="xs">
          {history.data.map((x) => (
            <div key={x.executionId} className="insight-execution" data-status={x.status}>
              <Text size="sm">
                {new Date(x.createdAt).toLocaleString(i18n.language)} · {t(`action.status.${x.status}`)}
              </Text>
              {x.preview && (
                <Text size="sm">
                  {x.preview.before.budgetAmount} → {x.preview.action.amount} {x.preview.action.currency}
                </Text>
              )}
              <Text size="xs" c="dimmed">
                {x.executionId}
              </Text>
              {x.observed && (
                <Text size="xs">
                  {t('action.observed')}: {x.observed.budgetAmount} {x.preview?.action.currency ?? ''} ·{' '}
                  {t('action.observedHint')}
                </Text>
              )}
              {(x.status === 'pending' || x.status === 'unknown') && (
                <Button size="compact-xs" variant="light" onClick={() => setSelected(x.executionId)}>
                  {t('action.reconcile')}
                </Button>
              )}
              {selected === x.executionId && (
                <div>
                  <Text size="xs">{t('action.reconcileConfirm')}</Text>
                  <Button size="compact-xs" loading={running} onClick={() => void reconcile(x.executionId)}>
                    {t('action.reconcile')}
                  </Button>
                </div>
              )}
            </div>
          ))}
        </Stack>
      )}
      {error && (
        <Alert color="red" variant="light">
          {t('action.error')} {error}
        </Alert>
      )}
    </Paper>
  );
}
