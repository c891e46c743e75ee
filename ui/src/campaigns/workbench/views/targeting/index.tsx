import { Button, Group, Stack } from '@mantine/core';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccess } from '../../../../foundation/access';
import { useAdsScope } from '../../../../foundation/scope';
import { KeywordList, TargetList, type WorkbenchViewProps } from '../entityList/lists';
import { AudienceDialog, RefinedCategoryDialog } from './SdTargetDialogs';

export default function TargetingView({ adType }: WorkbenchViewProps) {
  const { t } = useTranslation('campaign');
  const access = useAccess();
  const scope = useAdsScope();
  const [dialog, setDialog] = useState<'category' | 'audience' | null>(null);
  const sdTools =
    adType === 'sd' && access.hasAny('ads:product-target:create') && scope.isScopeReady
      ? () => (
          <Group gap="xs">
            <Button size="xs" variant="light" onClick={() => setDialog('category')}>
              {t('categoryChild.open')}
            </Button>
            <Button size="xs" variant="light" onClick={() => setDialog('audience')}>
              {t('audienceChild.open')}
            </Button>
          </Group>
        )
      : undefined;
  return (
    <Stack gap="lg">
      {adType !== 'sd' && <KeywordList adType={adType} />}
      <TargetList adType={adType} toolbar={sdTools} />
      {dialog === 'category' && <RefinedCategoryDialog onClose={() => setDialog(null)} />}
      {dialog === 'audience' && <AudienceDialog onClose={() => setDialog(null)} />}
    </Stack>
  );
}
