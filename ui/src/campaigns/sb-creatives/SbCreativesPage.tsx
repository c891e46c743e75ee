// The SB creatives page: title, scope bar and the SB creatives view.
import { Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar } from '../../foundation/scope';
import { SbCreativesView } from './SbCreativesView';

export default function SbCreativesPage() {
  const { t } = useTranslation('creative');
  return (
    <PageFrame code="C07">
      <PageHeading title={t('sbPage.title')} />
      <Text size="sm" c="dimmed">
        {t('page.sbSubtitle')}
      </Text>
      <ScopeBar showReportingFilters={false} />
      <SbCreativesView />
    </PageFrame>
  );
}
