// The SB workbench's creatives tab: the SB creatives view without its page title and scope bar
// (the workbench frame holds the scope). Other ad types have no SB creatives.
import { Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { SbCreativesView } from '../../../sb-creatives/SbCreativesView';
import type { WorkbenchViewProps } from '../types';

export default function CreativesView({ adType }: WorkbenchViewProps) {
  const { t } = useTranslation('creative');
  if (adType !== 'sb') return <Text c="dimmed">{t('sbPage.onlySb')}</Text>;
  return <SbCreativesView />;
}
