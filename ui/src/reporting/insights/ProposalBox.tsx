// One budget proposal: preview from Amazon's state, approval, one execution.
import { useRef, useState } from 'react';
import { Alert, Button, Checkbox, Paper, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import {
  insightsApi,
  type ActionPreview,
  type InsightEvidence,
  type InsightProposal,
} from '../../foundation/api/catalogue/insights';
import { evidenceValue } from './insightText';
import { useExpiry } from './useExpiry';

export function ProposalBox({
  insightId,
  proposal,
  evidence,
  onChanged,
}: {
  insightId: string;
  proposal: InsightProposal;
  evidence: InsightEvidence[];
  onChanged: () => void;
}) {
  const { t, i18n } = useTranslation('insight');
  const [preview, setPreview] = useState<ActionPreview | null>(null);
  const [approved, setApproved] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);
  const [running, setRunning] = useState(false);
  const previewExpired = useExpiry(preview?.expiresAt);

  async function guarded(work: () => Promise<void>) {
    if (busy.current) return; // one action at a time: a double click sends one request
    busy.current = true;
    setRunning(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      busy.current = false;
      setRunning(false);
      onChanged();
    }
  }

  const refs = proposal.evidenceIds
    .map((id) => {
      const item = evidence.find((x) => x.id === id);
      return item ? `${item.label}: ${evidenceValue(item.value)} ${item.unit}`.trim() : id;
    })
    .join(' · ');

  return (
    <Paper withBorder p="sm" className="insight-proposal" data-proposal={proposal.id}>
      <Text fw={600}>{t('action.candidate')}</Text>
      <Text size="sm">{proposal.reason}</Text>
      <Text size="sm">
        {t('action.proposed')}: {proposal.action.amount} {proposal.action.currency}
      </Text>
      <Text size="sm" c="dimmed">
        {t('action.evidence')}: {refs}
      </Text>
      {!status && (
        <Button
          size="xs"
          variant="light"
          mt="xs"
          loading={running}
          onClick={() =>
            void guarded(async () => {
              setPreview(null);
              setApproved(false);
              setPreview(await insightsApi.preview(insightId, proposal.id));
            })
          }
        >
          {t('action.preview')}
        </Button>
      )}
      {preview && (
        <div className="insight-preview" data-testid="insight-preview">
          <Text size="sm">
            {preview.campaignName}: {preview.before.budgetAmount} → {preview.action.amount} {preview.action.currency}
          </Text>
          <Text size="xs" c="dimmed">
            {t('action.expires')}: {new Date(preview.expiresAt).toLocaleString(i18n.language)}
          </Text>
          {previewExpired ? (
            <Alert color="yellow" variant="light">
              {t('action.expired')}
            </Alert>
          ) : (
            !status && (
              <>
                <Checkbox
                  mt="xs"
                  label={t('action.approve')}
                  checked={approved}
                  onChange={(e) => setApproved(e.currentTarget.checked)}
                />
                <Button
                  mt="xs"
                  size="xs"
                  disabled={!approved}
                  loading={running}
                  onClick={() =>
                    void guarded(async () => {
                      const r = await insightsApi.execute(preview);
                      setStatus(r.status);
                    })
                  }
                >
                  {t('action.execute')}
                </Button>
              </>
            )
          )}
        </div>
      )}
      {status && (
        <Text size="sm" mt="xs" role="status" data-status={status}>
          {t(`action.status.${status}`)}
        </Text>
      )}
      {error && (
        <Alert color="red" variant="light" mt="xs">
          {t('action.error')} {error}
        </Alert>
      )}
    </Paper>
  );
}
