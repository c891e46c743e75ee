// The optional Sponsored Display video: a video of the account's library and one of its versions
// that passed Amazon's SD video checks. A controlled component: `value` null means no video.
import { Alert, Button, Checkbox, Group, Select, Stack, Text } from '@mantine/core';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { creativesApi } from '../../foundation/api/catalogue/creatives';
import { AssetPreview } from './AssetPreview';
import { assetOptions, displayVideoVersions, useAssetPages, versionId } from './assetChoices';
import type { DisplayVideo } from './wizardModel';

export interface DisplayVideoChoiceProps {
  accountId: string;
  value: DisplayVideo | null;
  onChange: (value: DisplayVideo | null) => void;
  disabled?: boolean;
}

export function DisplayVideoChoice({
  accountId,
  value,
  onChange,
  disabled,
}: DisplayVideoChoiceProps) {
  const { t } = useTranslation('creation');
  const on = value !== null;
  const videos = useAssetPages('creation-display-videos', accountId, on);
  const assetId = value?.assetId ?? '';
  const asset = useQuery({
    queryKey: ['creation-asset-preview', accountId, assetId],
    enabled: on && !!assetId,
    staleTime: 0,
    queryFn: () => creativesApi.asset(assetId, accountId),
  });
  const options = assetOptions(videos.data?.pages ?? [], 'VIDEO');
  const versions = displayVideoVersions(asset.data);
  const failed = videos.isError || asset.isError;
  const reload = () => {
    void videos.refetch();
    if (assetId) void asset.refetch();
  };
  return (
    <Stack gap="xs" data-testid="display-video">
      <Checkbox
        label={t('displayVideo.title')}
        checked={on}
        disabled={disabled}
        onChange={(e) =>
          onChange(e.currentTarget.checked ? { assetId: '', assetVersion: '' } : null)
        }
      />
      {on && (
        <>
          <Text size="xs" c="dimmed">
            {t('displayVideo.hint')}
          </Text>
          {failed && (
            <Alert color="red">
              <Group justify="space-between">
                <Text size="sm">{t('displayVideo.error')}</Text>
                <Button size="xs" onClick={reload}>
                  {t('catalog.retry')}
                </Button>
              </Group>
            </Alert>
          )}
          {videos.isSuccess && options.length === 0 && !videos.hasNextPage ? (
            <Text size="sm">{t('displayVideo.empty')}</Text>
          ) : (
            <Group align="end">
              <Select
                label={t('displayVideo.asset')}
                data={options.map((o) => ({ value: o.id, label: o.name }))}
                value={assetId || null}
                disabled={disabled}
                onChange={(v) => onChange({ assetId: v ?? '', assetVersion: '' })}
              />
              {videos.hasNextPage && (
                <Button
                  variant="subtle"
                  size="xs"
                  disabled={videos.isFetchingNextPage}
                  onClick={() => void videos.fetchNextPage()}
                >
                  {t('catalog.next')}
                </Button>
              )}
            </Group>
          )}
          {assetId && asset.isSuccess && versions.length === 0 ? (
            <Text size="sm" c="orange">
              {t('displayVideo.noVersions')}
            </Text>
          ) : (
            assetId && (
              <Select
                label={t('displayVideo.version')}
                data={versions.map((v) => ({ value: versionId(v), label: versionId(v) }))}
                value={value?.assetVersion || null}
                disabled={disabled || !asset.isSuccess}
                onChange={(v) => onChange({ assetId, assetVersion: v ?? '' })}
              />
            )
          )}
          {assetId && value?.assetVersion && (
            <AssetPreview
              key={`${assetId}/${value.assetVersion}`}
              accountId={accountId}
              assetId={assetId}
              kind="video"
              label={t('displayVideo.asset')}
              version={value.assetVersion}
            />
          )}
        </>
      )}
    </Stack>
  );
}
