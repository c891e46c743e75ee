// Marks a campaign whose last change Amazon has not confirmed. Further changes are refused until it
// is checked; the check reads Amazon's state and never sends the change again.
import { Badge, Tooltip, UnstyledButton } from '@mantine/core';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ReconciledItem } from '../../foundation/api/catalogue/campaigns';
import { errorText, toast } from '../../foundation/notifications/toast';
import '@mantine/core/styles/Badge.css';
import '@mantine/core/styles/Tooltip.css';

export function UnconfirmedChip({
  id,
  name,
  check,
  onChecked,
}: {
  id: string;
  name: string;
  /** Absent when the user may not check. */
  check?: (ids: string[]) => Promise<ReconciledItem[]>;
  onChecked: () => void;
}) {
  const { t } = useTranslation('campaign');
  const [busy, setBusy] = useState(false);
  const chip = (
    <Badge variant="outline" color="yellow" size="sm" data-chip="unconfirmed">
      {busy ? t('unconfirmed.checking') : t('unconfirmed.chip')}
    </Badge>
  );
  if (!check)
    return (
      <Tooltip label={t('unconfirmed.tooltip')} withinPortal>
        {chip}
      </Tooltip>
    );
  const run = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const [answer] = (await check([id])).filter((a) => a.id === id);
      if (answer?.reconcileResult === 'reconciled_match')
        toast.success(t('unconfirmed.settledMatch', { name }));
      else if (answer?.reconcileResult === 'reconciled_different')
        toast.message(t('unconfirmed.settledDifferent', { name }));
      else toast.message(answer?.error ?? t('unconfirmed.stillUnknown', { name }));
      onChecked();
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Tooltip label={t('unconfirmed.tooltip')} withinPortal>
      <UnstyledButton
        onClick={() => void run()}
        disabled={busy}
        aria-label={t('unconfirmed.checkAria', { name })}
      >
        {chip}
      </UnstyledButton>
    </Tooltip>
  );
}
