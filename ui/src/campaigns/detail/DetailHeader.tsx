// Breadcrumb, title with status and budget, and the edit, pause and resume buttons.
import { ActionIcon, Badge, Button, Group, Text, Title, Tooltip } from '@mantine/core';
import { IconArrowLeft } from '@tabler/icons-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { campaignsApi, type Campaign } from '../../foundation/api/catalogue/campaigns';
import { errorText, toast } from '../../foundation/notifications/toast';
import type { AdType } from '../shared/adType';
import { formatMoneyIn } from '../shared/money';
import { UnconfirmedChip } from '../shared/UnconfirmedChip';
import { isArchived } from '../workbench/views/campaigns/campaignRows';

const statusColor = (s: string) => (s === 'enabled' ? 'green' : s === 'paused' ? 'yellow' : 'gray');

export function DetailHeader({
  campaign,
  adType,
  currency,
  canManage,
  onBack,
  onEdit,
  reload,
}: {
  campaign: Campaign;
  adType: AdType;
  currency: string | null;
  canManage: boolean;
  onBack: () => void;
  onEdit: () => void;
  reload: () => void;
}) {
  const { t, i18n } = useTranslation('campaignDetail');
  const [busy, setBusy] = useState(false);
  const paused = campaign.status === 'paused';
  const archived = isArchived(campaign);
  const statusKey = `status.${campaign.status}`;
  const statusText = campaign.status
    ? i18n.exists(statusKey, { ns: 'campaignDetail' })
      ? t(statusKey)
      : campaign.status
    : '';

  const toggle = async () => {
    setBusy(true);
    try {
      await (paused ? campaignsApi.resume(campaign.id) : campaignsApi.pause(campaign.id));
      toast.success(t(paused ? 'toast.resumed' : 'toast.paused'));
      reload();
    } catch (e) {
      toast.error(errorText(e, t(paused ? 'toast.resumeFailed' : 'toast.pauseFailed')));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="talvex-detail-header">
      <Group gap={6} className="talvex-breadcrumb">
        <ActionIcon variant="subtle" aria-label={t('aria.back')} onClick={onBack}>
          <IconArrowLeft size={16} />
        </ActionIcon>
        <Text size="sm">{adType.toUpperCase()}</Text>
        <Text size="sm">/</Text>
        <Text size="sm">{t('breadcrumb.campaign')}</Text>
        <Text size="sm">/</Text>
        <Text size="sm">{campaign.campaignName}</Text>
      </Group>
      <Group justify="space-between" align="center">
        <Group gap="sm" align="center">
          <Title order={2}>{campaign.campaignName}</Title>
          <Badge variant="light" color={statusColor(campaign.status)} data-chip="status">
            {statusText}
          </Badge>
          {campaign.unconfirmedChange && (
            <UnconfirmedChip
              id={campaign.id}
              name={campaign.campaignName}
              check={canManage ? campaignsApi.reconcile : undefined}
              onChecked={reload}
            />
          )}
          <Text size="sm" c="dimmed">
            {t('header.budget')}:{' '}
            <span data-field="budget">{formatMoneyIn(campaign.budgetAmount, currency)}</span>
          </Text>
        </Group>
        <Group gap="xs">
          <Tooltip label={t('header.edit')} withinPortal>
            <Button variant="default" onClick={onEdit} disabled={!canManage || archived}>
              {t('header.edit')}
            </Button>
          </Tooltip>
          {paused ? (
            <Button
              color="green"
              onClick={() => void toggle()}
              disabled={!canManage}
              loading={busy}
            >
              {t('header.resume')}
            </Button>
          ) : (
            <Button
              color="yellow"
              onClick={() => void toggle()}
              disabled={!canManage || archived}
              loading={busy}
            >
              {t('header.pause')}
            </Button>
          )}
        </Group>
      </Group>
    </div>
  );
}
