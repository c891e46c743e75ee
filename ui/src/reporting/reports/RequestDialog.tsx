// Confirms a report request for the scope's account and dates; the server queues it (or answers
// the task already queued for the same report).
import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Button, Group, Modal, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { invalidateAfter } from '../../foundation/api/endpoint';
import { reportEndpoints, reportsApi } from '../../foundation/api/catalogue/reports';
import { kindLabel } from './reportModel';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';

interface Props {
  kind: string;
  from: string;
  to: string;
  accountId: string;
  profileId: string;
  dimension: string;
  canSubmit: boolean;
  onClose: () => void;
  onQueued: (jobId: string | undefined) => void;
  onFailed: (message: string) => void;
}

export function RequestDialog(p: Props) {
  const { t } = useTranslation('reports');
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    setBusy(true);
    try {
      const answer = await reportsApi.request({
        accountId: p.accountId,
        reportKind: p.kind,
        startDate: p.from,
        endDate: p.to,
        dimension: p.dimension,
        granularity: 'daily',
      });
      await invalidateAfter(client, reportEndpoints.request);
      p.onQueued(answer?.jobId || undefined);
    } catch (e) {
      p.onFailed(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      opened
      onClose={p.onClose}
      title={t('workbench.confirm')}
      data-testid="report-request-dialog"
    >
      <Text fw={600}>
        {kindLabel(p.kind, t)} · {p.from} – {p.to}
      </Text>
      <Text>
        {t('fields.account')}：{p.accountId} · Profile：{p.profileId}
      </Text>
      <Text size="sm" c="dimmed">
        {t('workbench.asyncNote')}
      </Text>
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={p.onClose}>
          {t('workbench.cancel')}
        </Button>
        <Button
          data-testid="report-submit"
          disabled={!p.canSubmit}
          loading={busy}
          onClick={() => void submit()}
        >
          {t('workbench.submit')}
        </Button>
      </Group>
    </Modal>
  );
}
