// The Store page records of the chosen profile.
import { Badge, Button, Group, Loader, Table, Text } from '@mantine/core';
import type { UseQueryResult } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import type { StorePage } from '../../foundation/api/catalogue/stores';
import { ExternalLink } from '../accounts/ExternalLink';
import { LiveToggle } from './LiveToggle';

export function StorePageList({
  stores,
  live,
  canGoLive,
  onToggleLive,
  onRefresh,
}: {
  stores: UseQueryResult<StorePage[]>;
  live: boolean;
  canGoLive: boolean;
  onToggleLive: () => void;
  onRefresh: () => void;
}) {
  const { t } = useTranslation('ui');
  const list = stores.data ?? [];
  return (
    <section data-testid="store-page-list">
      <Group justify="space-between" mb="xs">
        <Group gap="xs">
          <Text size="sm">
            {t('total')} {list.length} {t('store_page_records')}
          </Text>
          {live && <Badge variant="light">{t('latest_amazon_data')}</Badge>}
        </Group>
        <Group gap="xs">
          <Button size="xs" variant="default" onClick={onRefresh}>{t('refresh_list')}</Button>
          <LiveToggle live={live} disabled={!canGoLive} onToggle={onToggleLive} />
        </Group>
      </Group>
      {stores.isError ? (
        <Group gap="xs">
          <Text c="red" size="sm">{t('could_not_load_stores')}</Text>
          <Button size="xs" variant="default" onClick={() => void stores.refetch()}>{t('retry')}</Button>
        </Group>
      ) : stores.isLoading ? (
        <Loader size="sm" />
      ) : list.length === 0 ? (
        <Text size="sm">{t('no_stores_for_this_profile')}</Text>
      ) : (
        <Table>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('store')}</Table.Th>
              <Table.Th>{t('store_id')}</Table.Th>
              <Table.Th>{t('brand_id')}</Table.Th>
              <Table.Th>{t('store_pages')}</Table.Th>
              <Table.Th>{t('status')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {list.map((s) => (
              <Table.Tr key={`${s.entityId}-${s.storePageId}`}>
                <Table.Td>{s.storeName || '—'}</Table.Td>
                <Table.Td><Text ff="monospace" size="xs">{s.entityId}</Text></Table.Td>
                <Table.Td><Text ff="monospace" size="xs">{s.brandEntityId || '—'}</Text></Table.Td>
                <Table.Td>
                  <ExternalLink
                    url={s.storePageUrl}
                    label={s.storePageUrl ? s.storePageName || t('view') : s.storePageName || '—'}
                  />
                </Table.Td>
                <Table.Td>
                  <Badge color={s.state === 'active' ? 'teal' : 'gray'} variant="light">{s.state || t('unknown')}</Badge>
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
    </section>
  );
}
