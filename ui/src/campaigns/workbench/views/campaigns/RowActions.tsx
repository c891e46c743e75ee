// Pause or resume one campaign from its row; archived campaigns only say so.
import { ActionIcon, Text, Tooltip } from '@mantine/core';
import { IconPlayerPause, IconPlayerPlay } from '@tabler/icons-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { campaignsApi } from '../../../../foundation/api/catalogue/campaigns';
import { errorText, toast } from '../../../../foundation/notifications/toast';
import { isArchived, type CampaignRow } from './campaignRows';
import '@mantine/core/styles/ActionIcon.css';
import '@mantine/core/styles/Tooltip.css';

export function RowActions({
  row,
  canManage,
  reload,
}: {
  row: CampaignRow;
  canManage: boolean;
  reload: () => Promise<void>;
}) {
  const { t } = useTranslation('campaign');
  const [busy, setBusy] = useState(false);
  if (isArchived(row))
    return (
      <Text size="sm" c="dimmed">
        {t('states.archived')}
      </Text>
    );
  const paused = row.status === 'paused';
  const run = async () => {
    setBusy(true);
    try {
      await (paused ? campaignsApi.resume(row.id) : campaignsApi.pause(row.id));
      toast.success(
        t(paused ? 'toast.resumedSingle' : 'toast.pausedSingle', { name: row.campaignName }),
      );
      await reload();
    } catch (e) {
      toast.error(errorText(e, t(paused ? 'toast.resumeFailed' : 'toast.pauseFailed')));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Tooltip label={t(paused ? 'actions.resumeCampaign' : 'actions.pauseCampaign')} withinPortal>
      <ActionIcon
        variant="light"
        color={paused ? 'green' : 'yellow'}
        aria-label={t(paused ? 'aria.resume' : 'aria.pause')}
        disabled={!canManage}
        loading={busy}
        onClick={() => void run()}
      >
        {paused ? <IconPlayerPlay size={16} /> : <IconPlayerPause size={16} />}
      </ActionIcon>
    </Tooltip>
  );
}
