// One asset of the library shown as the ad would use it: the newest active version (of the chosen
// version, when one is given), loaded only from an address the UI may use.
import { Button, Group, Stack, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { creativesApi } from '../../foundation/api/catalogue/creatives';
import { previewAddress } from './assetChoices';

export interface AssetPreviewProps {
  accountId: string;
  assetId: string;
  kind: 'image' | 'video';
  label: string;
  version?: string;
}

export function AssetPreview({ accountId, assetId, kind, label, version }: AssetPreviewProps) {
  const { t } = useTranslation('creation');
  const [broken, setBroken] = useState(false);
  const asset = useQuery({
    queryKey: ['creation-asset-preview', accountId, assetId],
    enabled: !!assetId && !!accountId,
    staleTime: 0,
    queryFn: () => creativesApi.asset(assetId, accountId),
  });
  if (!assetId) return null;
  const address = previewAddress(asset.data, version);
  const retry = () => {
    setBroken(false);
    void asset.refetch();
  };
  return (
    <Stack component="figure" gap={4} m={0} data-testid={`asset-preview-${kind}`}>
      <Text size="sm" fw={500} component="figcaption">
        {label}
      </Text>
      {asset.isPending ? (
        <Text size="xs">{t('media.loading')}</Text>
      ) : asset.isError || !address || broken ? (
        <Group gap="xs">
          <Text size="xs" c="dimmed">
            {t('media.unavailable')}
          </Text>
          <Button size="compact-xs" variant="light" onClick={retry}>
            {t('media.retry')}
          </Button>
        </Group>
      ) : (
        <>
          {kind === 'video' ? (
            <video
              src={address}
              controls
              preload="metadata"
              playsInline
              style={{ maxWidth: 320, maxHeight: 180 }}
              onError={() => setBroken(true)}
            />
          ) : (
            <img
              src={address}
              alt={label}
              referrerPolicy="no-referrer"
              style={{ maxWidth: 200, maxHeight: 120, objectFit: 'contain' }}
              onError={() => setBroken(true)}
            />
          )}
          <Text size="xs" c="dimmed">
            {t('media.note')}
          </Text>
        </>
      )}
    </Stack>
  );
}
