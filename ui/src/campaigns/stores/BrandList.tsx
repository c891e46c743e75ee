// The brands of the chosen profile, with their Brand Registry names and a way to their logos.
import { Badge, Button, Group, Loader, Table, Text } from '@mantine/core';
import type { UseQueryResult } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import type { Brand } from '../../foundation/api/catalogue/stores';
import { LiveToggle } from './LiveToggle';

export const brandKey = (b: Brand): string => b.brandEntityId || b.id || '';

export function BrandList({
  brands,
  live,
  canGoLive,
  onToggleLive,
  onViewAssets,
}: {
  brands: UseQueryResult<Brand[]>;
  live: boolean;
  canGoLive: boolean;
  onToggleLive: () => void;
  onViewAssets: (brandEntityId: string) => void;
}) {
  const { t } = useTranslation('ui');
  const list = brands.data ?? [];
  return (
    <section data-testid="brand-list">
      <Group justify="space-between" mb="xs">
        <Text size="sm">
          {t('total')} {list.length} {t('brands')}
        </Text>
        <LiveToggle live={live} disabled={!canGoLive} onToggle={onToggleLive} />
      </Group>
      {brands.isError ? (
        <Group gap="xs">
          <Text c="red" size="sm">{t('could_not_load_brands')}</Text>
          <Button size="xs" variant="default" onClick={() => void brands.refetch()}>{t('retry')}</Button>
        </Group>
      ) : brands.isLoading ? (
        <Loader size="sm" />
      ) : list.length === 0 ? (
        <Text size="sm">{t('no_brands')}</Text>
      ) : (
        <Table>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>{t('brand')}</Table.Th>
              <Table.Th>{t('brand_id')}</Table.Th>
              <Table.Th>{t('brand_registry')}</Table.Th>
              <Table.Th>{t('actions')}</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {list.map((b) => (
              <Table.Tr key={brandKey(b)}>
                <Table.Td>{b.brandName || b.brandRegistryName || b.name || '—'}</Table.Td>
                <Table.Td>
                  <Text ff="monospace" size="xs">{b.brandEntityId || '—'}</Text>
                </Table.Td>
                <Table.Td>
                  {b.brandRegistryName ? (
                    <Badge color="teal" variant="light">{b.brandRegistryName}</Badge>
                  ) : (
                    <Badge color="gray" variant="light">{t('not_provided')}</Badge>
                  )}
                </Table.Td>
                <Table.Td>
                  <Button size="xs" variant="subtle" onClick={() => onViewAssets(brandKey(b))}>
                    {t('view_assets')}
                  </Button>
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      )}
    </section>
  );
}
