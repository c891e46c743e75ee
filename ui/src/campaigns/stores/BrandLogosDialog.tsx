// The logos held for a brand, with every field of an asset on request.
import { Badge, Button, Code, Group, Loader, Modal, Stack, Table, Text, TextInput } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { storesApi, type BrandAsset } from '../../foundation/api/catalogue/stores';
import { ExternalLink } from '../accounts/ExternalLink';
import { shortId } from './storeLinks';

const assetId = (a: BrandAsset) => String(a.assetId ?? a.id ?? '');
const usable = (status: unknown) => status === 'AVAILABLE' || status === 'active';

export function BrandLogosDialog({
  brandEntityId,
  accountId,
  onClose,
  onManage,
}: {
  brandEntityId: string;
  accountId: string | null;
  onClose: () => void;
  onManage: () => void;
}) {
  const { t } = useTranslation('ui');
  const [brand, setBrand] = useState(brandEntityId);
  const [shown, setShown] = useState<BrandAsset | null>(null);
  const id = brand.trim();
  const logos = useQuery({
    queryKey: ['ads-assets-by-brand', accountId, id],
    queryFn: () => storesApi.logos(id, accountId),
    enabled: id !== '',
  });
  return (
    <Modal opened onClose={onClose} size="xl" title={t('brand_assets')}>
      <Stack gap="sm">
        <Group align="end">
          <TextInput
            label="Brand Entity ID"
            placeholder={t('filter_or_select_from_the_brands_tab')}
            value={brand}
            onChange={(e) => setBrand(e.currentTarget.value)}
            style={{ flex: 1 }}
          />
          <Button variant="default" disabled={!accountId} onClick={onManage}>
            {t('manage_assets')}
          </Button>
        </Group>
        <Text size="xs" c="dimmed">
          {t('this_list_contains_brand_logos_manage_images_and_videos_in_the_asset_library_asset_pr')}
        </Text>
        {!id ? (
          <Text size="sm">{t('enter_a_brand_entity_id_or_select_a_brand_from_the_brands_tab')}</Text>
        ) : logos.isError ? (
          <Group gap="xs">
            <Text c="red" size="sm">{t('could_not_load_brand_logos')}</Text>
            <Button size="xs" variant="default" onClick={() => void logos.refetch()}>{t('retry')}</Button>
          </Group>
        ) : logos.isLoading ? (
          <Loader size="sm" />
        ) : !logos.data?.length ? (
          <Text size="sm">{t('no_available_logos_for_this_brand')}</Text>
        ) : (
          <Table>
            <Table.Thead>
              <Table.Tr>
                <Table.Th>{t('name')}</Table.Th>
                <Table.Th>{t('type')}</Table.Th>
                <Table.Th>Asset ID</Table.Th>
                <Table.Th>{t('preview')}</Table.Th>
                <Table.Th>{t('status')}</Table.Th>
                <Table.Th>{t('actions')}</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {logos.data.map((a) => (
                <Table.Tr key={assetId(a)}>
                  <Table.Td>{a.name ?? a.assetName ?? '—'}</Table.Td>
                  <Table.Td><Badge variant="light">{a.type ?? a.assetType ?? t('image')}</Badge></Table.Td>
                  <Table.Td><Text ff="monospace" size="xs">{shortId(assetId(a))}</Text></Table.Td>
                  <Table.Td>
                    {a.url || a.s3Url ? <ExternalLink url={a.url ?? a.s3Url} label={t('view')} /> : '—'}
                  </Table.Td>
                  <Table.Td>
                    <Badge color={usable(a.status) ? 'teal' : 'gray'} variant="light">{a.status ?? t('unknown')}</Badge>
                  </Table.Td>
                  <Table.Td>
                    <Button size="xs" variant="subtle" onClick={() => setShown(a)}>{t('details')}</Button>
                  </Table.Td>
                </Table.Tr>
              ))}
            </Table.Tbody>
          </Table>
        )}
      </Stack>
      {shown && (
        <Modal opened onClose={() => setShown(null)} title={`${t('asset_details')} ${shortId(assetId(shown))}`} size="lg">
          <Code block>{JSON.stringify(shown, null, 2)}</Code>
        </Modal>
      )}
    </Modal>
  );
}
