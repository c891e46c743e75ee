// The operation log page: heading, scope bar (account and profile only) and the log itself.
import { PageFrame, PageHeading } from '../../foundation/page';
import { ScopeBar, useAdsScope } from '../../foundation/scope';
import { useTranslation } from '../../foundation/i18n';
import { Text } from '@mantine/core';
import { OperationLogView } from '../../foundation/operationLog/OperationLogView';

export default function OperationLogPage() {
  const { t } = useTranslation('ui');
  const scope = useAdsScope();
  return (
    <PageFrame code="C10">
      <PageHeading title={t('activity_log')} />
      <ScopeBar showReportingFilters={false} />
      {scope.isScopeReady ? (
        <OperationLogView />
      ) : (
        <Text>{t('select_an_ad_account_and_marketplace')}</Text>
      )}
    </PageFrame>
  );
}
