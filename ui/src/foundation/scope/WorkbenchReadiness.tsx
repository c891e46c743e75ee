// What the campaign workbench shows under its scope bar until the scope is usable.
import { Alert, Button, Title } from '@mantine/core';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAdsScope } from './AdsScopeProvider';
import '@mantine/core/styles/UnstyledButton.css';
import '@mantine/core/styles/Title.css';
import '@mantine/core/styles/CloseButton.css';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Loader.css';
import '@mantine/core/styles/Button.css';
import './scope.css';

export function WorkbenchReadiness({
  onConnect,
  children,
}: {
  /** Opens "/ad-accounts" in the same tab. */
  onConnect: () => void;
  children?: ReactNode;
}) {
  const { t } = useTranslation('workbench');
  const { scopeError, isLoadingAccounts, isScopeReady, hasAccounts } = useAdsScope();
  if (scopeError)
    return (
      <Alert color="red" variant="light" role="alert">
        {t('invalidScope')}
      </Alert>
    );
  if (!isLoadingAccounts && !isScopeReady)
    return (
      <div className="talvex-readiness">
        <Title order={3}>{hasAccounts ? t('chooseAccount') : t('connectAccount')}</Title>
        {!hasAccounts && <Button onClick={onConnect}>{t('connectAccount')}</Button>}
      </div>
    );
  return <>{children}</>;
}
