// Account details: the platform identity, the profiles with a sync from Amazon, and the stores of
// the profile the user picks.
import { Badge, Button, Group, Loader, Modal, Stack, Table, Text, Title } from '@mantine/core';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { accountsApi, profilesApi, type AdAccount } from '../../foundation/api/catalogue/accounts';
import { storesApi } from '../../foundation/api/catalogue/stores';
import { errorText, toast } from '../../foundation/notifications/toast';
import { ExternalLink } from './ExternalLink';

const dash = (v: unknown) => (v === undefined || v === null || v === '' ? '-' : String(v));

function Stores({ profileId }: { profileId: string }) {
  const { t } = useTranslation('accounts');
  const stores = useQuery({ queryKey: ['ads-stores', profileId], queryFn: () => storesApi.list(profileId) });
  return (
    <Stack gap="xs">
      <Title order={5}>{t('stores.sectionTitle', { prefix: profileId.slice(0, 12) })}</Title>
      {stores.isLoading ? (
        <Loader size="sm" />
      ) : !stores.data?.length ? (
        <Text size="sm">{t('empty.noStores')}</Text>
      ) : (
        <Table aria-label={t('aria.storesTable')}>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('stores.storeName')}</Table.Th>
              <Table.Th>{t('stores.entityId')}</Table.Th>
              <Table.Th>{t('stores.brandEntityId')}</Table.Th>
              <Table.Th>{t('stores.storePage')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {stores.data.map((s) => (
              <Table.Tr key={`${s.entityId}-${s.storePageId}`}>
                <Table.Td>{dash(s.storeName)}</Table.Td>
                <Table.Td>{dash(s.entityId)}</Table.Td>
                <Table.Td>{dash(s.brandEntityId)}</Table.Td>
                <Table.Td>
                  <ExternalLink url={s.storePageUrl} label={s.storePageName || s.storePageUrl || '-'} />
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
    </Stack>
  );
}

export function AccountDetailsDialog({
  account,
  title,
  canManage,
  onClose,
}: {
  account: AdAccount;
  title: string;
  canManage: boolean;
  onClose: () => void;
}) {
  const { t } = useTranslation(['accounts', 'authz']);
  const id = String(account.id);
  const client = useQueryClient();
  const [chosen, setChosen] = useState<string | null>(null);
  const detail = useQuery({ queryKey: ['ads-account', id], queryFn: () => accountsApi.findById(id) });
  const profiles = useQuery({ queryKey: ['ads-profiles', id], queryFn: () => profilesApi.list(id) });
  const sync = useMutation({
    mutationFn: () => profilesApi.sync({ accountId: id }),
    onSuccess: (answer) => {
      toast.success(t('toast.syncedProfiles', { count: answer?.synced ?? 0 }));
      void client.invalidateQueries({ queryKey: ['ads-profiles', id] });
    },
    onError: (e) => toast.error(errorText(e, t('toast.syncFailed'))),
  });
  const info = detail.data ?? account;
  return (
    <Modal opened onClose={onClose} size="xl" title={`${title} · ${t('authz:list.details')}`}>
      <Stack gap="sm">
        <Text size="sm">
          {t('profiles.platformIdentity', {
            name: info.platformAccountName || '—',
            profile: info.profileId ? String(info.profileId) : '—',
          })}
        </Text>
        <Group justify="space-between">
          <Title order={5}>{t('profiles.sectionTitle')}</Title>
          {canManage && (
            <Button size="xs" variant="default" loading={sync.isPending} onClick={() => sync.mutate()}>
              {t('actions.syncProfile')}
            </Button>
          )}
        </Group>
        {profiles.isLoading ? (
          <Loader size="sm" />
        ) : !profiles.data?.length ? (
          <Text size="sm">{t('empty.noProfiles')}</Text>
        ) : (
          <Table aria-label={t('aria.profilesTable')} highlightOnHover>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('profiles.region')}</Table.Th>
                <Table.Th>{t('profiles.marketplace')}</Table.Th>
                <Table.Th>{t('profiles.type')}</Table.Th>
                <Table.Th>{t('profiles.currency')}</Table.Th>
                <Table.Th>{t('profiles.timezone')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {profiles.data.map((p) => {
                const pid = String(p.id);
                return (
                  <Table.Tr
                    key={pid}
                    onClick={() => setChosen((c) => (c === pid ? null : pid))}
                    style={{ cursor: 'pointer' }}
                    aria-selected={chosen === pid}
                  >
                    <Table.Td>{p.countryCode ? <Badge variant="light">{p.countryCode}</Badge> : '-'}</Table.Td>
                    <Table.Td>{dash(p.marketplaceId)}</Table.Td>
                    <Table.Td>
                      {p.type ? (
                        <Badge color={p.type === 'seller' ? 'teal' : 'gray'} variant="light">
                          {p.type}
                        </Badge>
                      ) : (
                        '-'
                      )}
                    </Table.Td>
                    <Table.Td>{dash(p.currencyCode)}</Table.Td>
                    <Table.Td>{dash(p.timezone)}</Table.Td>
                  </Table.Tr>
                );
              })}
            </Table.Tbody>
          </Table>
        )}
        {chosen && <Stores profileId={chosen} />}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            {t('authz:unified.close')}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
