// The today monitoring view: today's provisional figures first, then the budget evidence.
// Both poll every minute while shown; refresh and retry renew both.
import { Alert, Button, Skeleton } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { monitoringKeys, monitoringQueries } from '../../../foundation/api/catalogue/monitoring';
import { useAccess } from '../../../foundation/access';
import { CommandBar, EmptyState, Panel } from '../../../foundation/page';
import { ShopFilter } from '../ShopFilter';
import { BudgetMonitor } from './BudgetMonitor';
import { TodayPanel } from './TodayPanel';

export default function MonitorView({
  selected,
  onSelectShop,
}: {
  selected: string | null;
  onSelectShop: (id: string | null) => void;
}) {
  const { t } = useTranslation('dashboard');
  const navigate = useNavigate();
  const access = useAccess();
  const queryClient = useQueryClient();
  const budgets = useQuery(monitoringQueries.budgets());
  const today = queryClient.getQueryData<unknown[]>(monitoringKeys.today);

  const refresh = () => {
    void budgets.refetch();
    void queryClient.invalidateQueries({ queryKey: monitoringKeys.today });
  };
  const shops = budgets.data ?? [];
  const inBudgets = !selected || shops.some((s) => s.accountId === selected);
  const inToday = !selected || !today || (today as { accountId: string }[]).some((r) => r.accountId === selected);
  const unavailable = Boolean(selected) && budgets.isSuccess && !inBudgets && !inToday;
  const filtered = selected ? shops.filter((s) => s.accountId === selected) : shops;

  let body;
  if (budgets.isPending)
    body = (
      <div className="dashboard-skeletons" role="status" aria-label={t('monitor.loading')}>
        {Array.from({ length: 4 }, (_, i) => (
          <Skeleton key={i} height={84} radius="md" />
        ))}
      </div>
    );
  else if (budgets.isError && !budgets.data)
    body = (
      <Panel>
        <Alert color="red" variant="light" role="alert" title={t('monitor.loadFailed')}>
          {t('monitor.failedNote')}
        </Alert>
        <Button size="xs" mt="sm" onClick={refresh}>
          {t('design.retry')}
        </Button>
      </Panel>
    );
  else if (shops.length === 0)
    body = (
      <Panel>
        <EmptyState
          title={t('firstUse.title')}
          action={<Button onClick={() => navigate('/ad-accounts')}>{t('firstUse.connect')}</Button>}
        />
      </Panel>
    );
  else
    body = (
      <>
        <CommandBar
          end={
            <Button size="xs" variant="default" onClick={refresh} loading={budgets.isFetching}>
              {t('design.refresh')}
            </Button>
          }
        >
          <ShopFilter
            shops={shops.map((s) => ({ id: s.accountId, name: s.shopName }))}
            selected={selected}
            loaded
            onChange={onSelectShop}
          />
          <span>
            {t('monitor.today')} · {t('monitor.siteDay')}
          </span>
        </CommandBar>
        {budgets.isRefetchError && (
          <Alert color="yellow" variant="light" role="alert">
            {t('monitor.refreshFailed')}
          </Alert>
        )}
        {selected && !inBudgets ? (
          <p role="status">{t('design.shopUnavailableNote')}</p>
        ) : (
          <BudgetMonitor shops={filtered} selected={selected} />
        )}
      </>
    );

  return (
    <div className="dashboard-monitor">
      {access.has('ads:report:read') && <TodayPanel selected={selected} shopUnavailable={unavailable} />}
      {body}
    </div>
  );
}
