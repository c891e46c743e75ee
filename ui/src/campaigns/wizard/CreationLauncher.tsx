// The wizard launcher of the management pages: "new" opens the wizard preset to the page's type,
// "tasks" lists the account's creation jobs.
import { Button, Group } from '@mantine/core';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { useAccess } from '../../foundation/access';
import { useAdsScope } from '../../foundation/scope';
import { CreationTasksDialog } from './CreationTasksDialog';
import { CREATE_SCOPES, wizardPath } from './launch';

const TYPES = { sp: 'sponsoredProducts', sb: 'sponsoredBrands', sd: 'sponsoredDisplay' } as const;

export function CreationLauncher({ adType }: { adType: 'sp' | 'sb' | 'sd' }) {
  const { t } = useTranslation('creation');
  const scope = useAdsScope();
  const access = useAccess();
  const navigate = useNavigate();
  const location = useLocation();
  const [open, setOpen] = useState(false);
  const allowed = CREATE_SCOPES.every((s) => access.hasAny(s));
  const ready = scope.isScopeReady && !!scope.activeAccount;
  const usd = scope.activeAccount?.currencyCode === 'USD';
  const withParams = (extra: Record<string, string>) => wizardPath(location.search, extra);
  return (
    <Group gap="xs">
      <Button
        disabled={!allowed || !ready || !usd}
        onClick={() => void navigate(withParams({ creationType: TYPES[adType] }))}
      >
        {t('new')}
      </Button>
      <Button variant="default" disabled={!allowed || !ready} onClick={() => setOpen(true)}>
        {t('tasks')}
      </Button>
      {open && (
        <CreationTasksDialog
          accountId={scope.activeAccount ? String(scope.activeAccount.id) : ''}
          opened={open}
          onClose={() => setOpen(false)}
          queryKey={scope.scopedQueryKey(['creation-jobs'])}
          withParams={withParams}
        />
      )}
    </Group>
  );
}
