// The landing page's body: heading, the workspace scope bar, view tabs and the shared shop
// filter, with the performance view or the today monitoring view below. Page state lives in the
// tab's query.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef } from 'react';
import { Button, Group, Menu, Tabs } from '@mantine/core';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useLocation, useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { overviewKeys, overviewQueries } from '../../foundation/api/catalogue/overview';
import { CommandBar, PageHeading } from '../../foundation/page';
import {
  ATTRIBUTION_WINDOWS,
  DateRangeControl,
  ScopeBar,
  useAdsScope,
} from '../../foundation/scope';
import { PerformanceView } from './PerformanceView';
import { ShopFilter, type ShopOption } from './ShopFilter';
import { DASHBOARD_ZONE, isValidPeriod, readState, windowDays, type DashboardState } from './period';
import '@mantine/core/styles/Tabs.css';
import '@mantine/core/styles/Menu.css';
import '@mantine/core/styles/Button.css';
import '@mantine/core/styles/Group.css';
import './dashboard.css';

const MonitorView = lazy(() => import('./monitor/MonitorView'));

type Patch = Partial<Record<'view' | 'from' | 'to' | 'attributionWindow' | 'overviewAccountId', string | null>>;

export default function DashboardBody() {
  const { t } = useTranslation('dashboard');
  const navigate = useNavigate();
  const location = useLocation();
  const query = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const state: DashboardState = useMemo(() => readState(query), [query]);
  const valid = isValidPeriod(state);
  const queryClient = useQueryClient();
  const scope = useAdsScope();

  // Page state is written the way the workspace scope writes its own: a navigation of the tab.
  const patch = useCallback(
    (p: Patch) => {
      const next = new URLSearchParams(location.search);
      for (const [k, v] of Object.entries(p)) {
        if (v === null || v === undefined || v === '') next.delete(k);
        else next.set(k, v);
      }
      const search = next.toString();
      navigate({ pathname: location.pathname, search: search ? `?${search}` : '' });
    },
    [location.pathname, location.search, navigate],
  );

  // Picking an account in the workspace scope bar narrows the shop filter too.
  const scopedAccount = scope.scope.adAccountId;
  const lastScoped = useRef(scopedAccount);
  useEffect(() => {
    if (scopedAccount !== lastScoped.current) {
      lastScoped.current = scopedAccount;
      if (scopedAccount) patch({ overviewAccountId: scopedAccount });
    }
  }, [scopedAccount, patch]);

  const period = { from: state.from, to: state.to, attributionWindow: state.attributionWindow };
  // The page's entry started this query a moment ago: mounting here is no reason to ask again.
  const overview = useQuery({
    ...overviewQueries.overview(period, valid && state.view === 'performance'),
    refetchOnMount: false,
  });
  const shops: ShopOption[] = (overview.data ?? []).map((a) => ({ id: a.accountId, name: a.accountName }));

  return (
    <div className="dashboard-page">
      <PageHeading
        title={t('design.title')}
        actions={
          <Button variant="light" size="xs" onClick={() => navigate('/ad-accounts')}>
            {t('design.manageAccounts')}
          </Button>
        }
      >
        <p className="dashboard-subtitle">
          {state.accountId ? t('design.selectedShopScope') : t('design.allAuthorized')}
        </p>
      </PageHeading>
      <ScopeBar showReportingFilters={false} />
      <Tabs
        value={state.view}
        onChange={(v) => patch({ view: v === 'monitor' ? 'monitor' : null })}
        keepMounted={false}
      >
        <CommandBar
          end={
            state.view === 'performance' ? (
              <Group gap="xs" wrap="wrap">
                <Button
                  size="xs"
                  variant="default"
                  onClick={() => void queryClient.invalidateQueries({ queryKey: overviewKeys.all })}
                >
                  {t('design.refresh')}
                </Button>
                <ShopFilter
                  shops={shops}
                  selected={state.accountId}
                  loaded={overview.isSuccess}
                  onChange={(id) => patch({ overviewAccountId: id })}
                />
                <DateRangeControl
                  compact
                  from={state.from}
                  to={state.to}
                  timeZone={DASHBOARD_ZONE}
                  onChange={(r) => patch({ from: r.from, to: r.to })}
                />
                <AttributionMenu
                  value={state.attributionWindow}
                  onChange={(w) => patch({ attributionWindow: w })}
                />
              </Group>
            ) : null
          }
        >
          <Tabs.List aria-label={t('monitor.views')}>
            <Tabs.Tab value="performance">{t('monitor.performance')}</Tabs.Tab>
            <Tabs.Tab value="monitor">{t('monitor.today')}</Tabs.Tab>
          </Tabs.List>
        </CommandBar>
        <Tabs.Panel value="performance">
          <PerformanceView
            state={state}
            valid={valid}
            query={overview}
            onSelectShop={(id) => patch({ overviewAccountId: id })}
          />
        </Tabs.Panel>
        <Tabs.Panel value="monitor">
          <Suspense fallback={null}>
            <MonitorView
              selected={state.accountId}
              onSelectShop={(id) => patch({ overviewAccountId: id })}
            />
          </Suspense>
        </Tabs.Panel>
      </Tabs>
    </div>
  );
}

function AttributionMenu({ value, onChange }: { value: string; onChange: (w: string) => void }) {
  const { t } = useTranslation('dashboard');
  const shown = (ATTRIBUTION_WINDOWS as readonly string[]).includes(value) ? value : '14d';
  return (
    <Menu position="bottom-end">
      <Menu.Target>
        <Button size="xs" variant="default" aria-label={t('design.statisticalBasis')}>
          {t('design.statisticalBasis')} · {t('design.attributionDays', { days: windowDays(shown) })}
        </Button>
      </Menu.Target>
      <Menu.Dropdown aria-label={t('design.attribution')}>
        <Menu.Label>{t('design.attribution')}</Menu.Label>
        {ATTRIBUTION_WINDOWS.map((w) => (
          <Menu.Item
            key={w}
            role="menuitemradio"
            aria-checked={w === shown}
            onClick={() => onChange(w)}
            fw={w === shown ? 600 : undefined}
          >
            {t('design.attributionDays', { days: windowDays(w) })}
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}

