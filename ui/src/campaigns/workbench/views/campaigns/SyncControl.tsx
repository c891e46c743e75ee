// Sync from Amazon: one button for one account, a menu for several, disabled with a reason for none.
import { Button, Menu, Tooltip } from '@mantine/core';
import { IconRefresh } from '@tabler/icons-react';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  accountKeys,
  accountsApi,
  type AdAccount,
} from '../../../../foundation/api/catalogue/accounts';
import { campaignsApi } from '../../../../foundation/api/catalogue/campaigns';
import { errorText, toast } from '../../../../foundation/notifications/toast';
import type { AdType } from '../types';
import '@mantine/core/styles/Menu.css';
import '@mantine/core/styles/Popover.css';
import '@mantine/core/styles/Tooltip.css';
import '@mantine/core/styles/Button.css';

const SYNCING_KEY: Record<AdType, string> = {
  sp: 'toast.syncingFromAmazon',
  sb: 'toast.syncingFromAmazonSb',
  sd: 'toast.syncingFromAmazonSd',
};

export const accountLabel = (a: AdAccount): string => String(a.profileId || a.platform || a.id);

export function SyncControl({ adType, reload }: { adType: AdType; reload: () => Promise<void> }) {
  const { t } = useTranslation('campaign');
  const [busy, setBusy] = useState(false);
  const accounts = useQuery({ queryKey: accountKeys.accounts, queryFn: () => accountsApi.list() });
  const list = accounts.data ?? [];

  const sync = async (accountId: string) => {
    setBusy(true);
    const id = toast.loading(t(SYNCING_KEY[adType]));
    try {
      const answer = await campaignsApi.sync(accountId);
      toast.update(id, 'success', t('toast.syncSuccess', { count: answer?.synced ?? 0 }));
    } catch (e) {
      toast.update(id, 'error', errorText(e, t('toast.syncFailed')));
    } finally {
      setBusy(false);
      await reload();
    }
  };

  const label = t('actions.syncFromAmazon');
  const icon = <IconRefresh size={14} />;
  if (list.length === 0)
    return (
      <Tooltip label={t('sync.tooltipDisabled')} withinPortal>
        <span>
          <Button size="xs" variant="default" leftSection={icon} disabled>
            {label}
          </Button>
        </span>
      </Tooltip>
    );
  if (list.length === 1)
    return (
      <Button
        size="xs"
        leftSection={icon}
        loading={busy}
        onClick={() => void sync(String(list[0].id))}
      >
        {label}
      </Button>
    );
  return (
    <Menu withinPortal position="bottom-end">
      <Menu.Target>
        <Button size="xs" leftSection={icon} loading={busy}>
          {label}
        </Button>
      </Menu.Target>
      <Menu.Dropdown aria-label={t('sync.selectAccountAria')}>
        {list.map((a) => (
          <Menu.Item key={String(a.id)} onClick={() => void sync(String(a.id))}>
            {accountLabel(a)}
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}
