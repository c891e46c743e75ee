// Re-budgets the chosen campaigns in one bulk change. Each campaign goes with the version it was
// listed at, so a campaign changed in the meantime fails alone instead of being overwritten.
import { Button, Group, Modal, Stack, Text, TextInput } from '@mantine/core';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { BulkResult } from '../../foundation/api/catalogue/bulk';
import { campaignsApi, type Campaign } from '../../foundation/api/catalogue/campaigns';
import { errorText } from '../../foundation/notifications/toast';
import { parseBudgetEntry } from './budgetEntry';
import { currencyDecimals, formatBudget } from './money';
import '@mantine/core/styles/Modal.css';
import '@mantine/core/styles/ModalBase.css';
import '@mantine/core/styles/Overlay.css';
import '@mantine/core/styles/Stack.css';
import '@mantine/core/styles/Input.css';
import '@mantine/core/styles/Button.css';
import './shared.css';

export interface BudgetDialogProps {
  /** The rows as they were listed; the dialog keeps this copy while it is open. */
  rows: Campaign[];
  currency?: string | null;
  onClose: () => void;
  onDone: (result: BulkResult, rows: Campaign[]) => void;
}

/** Mount anew (with a new key) for each opening so that it starts empty. */
export function BudgetDialog({ rows, currency, onClose, onDone }: BudgetDialogProps) {
  const { t } = useTranslation('scope');
  const { t: tc } = useTranslation('campaign');
  const [entry, setEntry] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inFlight = useRef(false);
  const decimals = currencyDecimals(currency);
  const amount = parseBudgetEntry(entry.trim(), decimals);

  const submit = async () => {
    if (inFlight.current || amount === null) return;
    inFlight.current = true;
    setSending(true);
    setError(null);
    try {
      const versions = Object.fromEntries(rows.map((r) => [r.id, r.updatedAt]));
      const result = await campaignsApi.bulk(
        rows.map((r) => r.id),
        'updateBudget',
        versions,
        amount,
      );
      onDone(result, rows);
    } catch (e) {
      setError(errorText(e));
    } finally {
      inFlight.current = false;
      setSending(false);
    }
  };

  const close = () => {
    if (!inFlight.current) onClose();
  };

  return (
    <Modal
      opened
      onClose={close}
      title={t('budget.title')}
      closeOnClickOutside={!sending}
      closeOnEscape={!sending}
      withCloseButton={!sending}
      size="lg"
    >
      <Stack gap="sm">
        <TextInput
          label={t('budget.amount')}
          type="number"
          inputMode="decimal"
          min={decimals > 0 ? 0.01 : 1}
          step={decimals > 0 ? 0.01 : 1}
          value={entry}
          onChange={(e) => setEntry(e.currentTarget.value)}
          data-autofocus
          error={
            entry.trim() !== '' && amount === null ? tc('budgetEntry.invalid', { decimals }) : null
          }
        />
        <Text size="sm" c="dimmed">
          {t('budget.hint')}
        </Text>
        <div className="talvex-change-lines" role="list">
          {rows.map((r) => (
            <div key={r.id} className="talvex-change-line" role="listitem">
              <span className="talvex-change-name">{r.campaignName}</span>
              <span className="talvex-change-values">
                {formatBudget(r.budgetAmount, currency)} →{' '}
                {amount === null ? '—' : formatBudget(amount, currency)}
              </span>
            </div>
          ))}
        </div>
        {error && (
          <Text size="sm" c="red" role="alert">
            {error}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={close} disabled={sending}>
            {t('budget.cancel')}
          </Button>
          <Button onClick={() => void submit()} disabled={amount === null} loading={sending}>
            {t('budget.confirm')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
