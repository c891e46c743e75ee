// The performance view: per-currency groups of the selected period, then the account table.
import { useDeferredValue } from 'react';
import { Alert, Button, Skeleton } from '@mantine/core';
import type { UseQueryResult } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import type { OverviewAccount } from '../../foundation/api/catalogue/overview';
import { DataNote, EmptyState, Panel } from '../../foundation/page';
import { AccountTable } from './AccountTable';
import { CurrencyGroupSection } from './CurrencyGroupSection';
import { buildGroups, type CurrencyGroup } from './grouping';
import type { DashboardState } from './period';
import '@mantine/core/styles/Alert.css';
import '@mantine/core/styles/Skeleton.css';

export function PerformanceView({
  state,
  valid,
  query,
  onSelectShop,
}: {
  state: DashboardState;
  valid: boolean;
  query: UseQueryResult<OverviewAccount[]>;
  onSelectShop: (id: string) => void;
}) {
  const { t } = useTranslation('dashboard');
  const navigate = useNavigate();
  if (!valid)
    return (
      <Alert color="yellow" variant="light" role="status">
        {t('design.invalidRange')}
      </Alert>
    );
  if (query.isPending)
    return (
      <div className="dashboard-skeletons" role="status" aria-label={t('design.loading')}>
        {Array.from({ length: 6 }, (_, i) => (
          <Skeleton key={i} height={84} radius="md" />
        ))}
      </div>
    );
  if (query.isError)
    return (
      <Panel>
        <Alert color="red" variant="light" role="alert">
          {t('states.loadFailed')}
        </Alert>
        <Button size="xs" mt="sm" onClick={() => void query.refetch()}>
          {t('design.retry')}
        </Button>
      </Panel>
    );

  const all = query.data;
  const accounts = state.accountId ? all.filter((a) => a.accountId === state.accountId) : all;
  if (state.accountId && accounts.length === 0)
    return <DataNote role="status">{t('design.shopUnavailableNote')}</DataNote>;
  if (all.length === 0)
    return (
      <Panel>
        <EmptyState
          title={t('firstUse.title')}
          steps={[1, 2, 3].map((n) => (
            <>
              <strong>{t(`firstUse.step${n}Title`)}</strong> {t(`firstUse.step${n}Body`)}
            </>
          ))}
          action={<Button onClick={() => navigate('/ad-accounts')}>{t('firstUse.connect')}</Button>}
        />
        <DataNote>{t('firstUse.subtitle')}</DataNote>
      </Panel>
    );

  const groups = buildGroups(accounts);
  const unsupported = accounts.some((a) => a.summary?.sales === null);
  return (
    <div className="dashboard-performance">
      {unsupported && (
        <Alert color="yellow" variant="light" data-testid="unsupported-attribution">
          {t('design.unsupportedAttribution')}
        </Alert>
      )}
      <Groups groups={groups} accounts={accounts} state={state} onSelectShop={onSelectShop} />
    </div>
  );
}

/**
 * The groups, the first one painted on its own: the rest and the account table follow in a
 * background render, so the first figures do not wait for every group's tables and menus.
 */
function Groups({
  groups,
  accounts,
  state,
  onSelectShop,
}: {
  groups: CurrencyGroup[];
  accounts: OverviewAccount[];
  state: DashboardState;
  onSelectShop: (id: string) => void;
}) {
  const shown = useDeferredValue(groups.length, 1);
  return (
    <>
      {groups.slice(0, shown).map((g) => (
        <CurrencyGroupSection
          key={`${g.key}|${state.accountId ?? ''}`}
          group={g}
          state={state}
          onSelectShop={onSelectShop}
        />
      ))}
      {shown >= groups.length && <AccountTable accounts={accounts} state={state} />}
    </>
  );
}
