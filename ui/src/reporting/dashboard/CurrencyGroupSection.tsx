// One currency group: caption, key figures, trend, spend by shop and campaigns to review.
import { lazy, Suspense, useLayoutEffect, useState } from 'react';
import { ActionIcon, Button, Tooltip } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { ChartEmpty, DataNote, MetricStrip, Panel } from '../../foundation/page';
import { markTime } from '../../platform/startupMarks';
import { formatCount, formatMoney, formatPercent, formatRoas, known } from './formatters';
import { hasReports, type CurrencyGroup } from './grouping';
import type { DashboardState } from './period';
import { AnalysisDrawer } from './AnalysisDrawer';
import { ReviewList } from './ReviewList';
import { ShopContribution } from './ShopContribution';
import '@mantine/core/styles/ActionIcon.css';
import '@mantine/core/styles/Tooltip.css';

const TrendChart = lazy(() => import('./TrendChart'));

/** The moment the first group's figures are on screen, for the start-up measurements. */
export const FIRST_FIGURES_MARK = 'talvex:dashboard-figures';

/** Runs `then` once the frame showing what was just committed has been painted. */
function afterPaint(then: () => void) {
  requestAnimationFrame(() => setTimeout(then, 0));
}

export function CurrencyGroupSection({
  group,
  state,
  onSelectShop,
}: {
  group: CurrencyGroup;
  state: DashboardState;
  onSelectShop: (id: string) => void;
}) {
  const { t, i18n } = useTranslation('dashboard');
  const locale = i18n.language || 'en-US';
  // The chart's code is large: it is fetched and run only once the figures are on screen.
  const [chartWanted, setChartWanted] = useState(false);
  useLayoutEffect(
    () =>
      afterPaint(() => {
        markTime(FIRST_FIGURES_MARK);
        setChartWanted(true);
      }),
    [],
  );
  const [drawer, setDrawer] = useState(false);

  const cur = group.currency;
  const anyReports = group.accounts.some(hasReports);
  const additive = (v: number | null, f: (n: number) => string) =>
    anyReports && known(v) ? f(v) : '—';
  const money = (v: number | null) => additive(v, (n) => formatMoney(n, cur, locale));
  const count = (v: number | null) => additive(v, (n) => formatCount(n, locale));
  const periodTip = `${state.from} — ${state.to}`;
  const label = (key: string, text: string, tip = periodTip) => (
    <Tooltip label={tip} withArrow>
      <span tabIndex={0} data-tip={key}>
        {text}
      </span>
    </Tooltip>
  );
  const tt = group.totals;
  const primary = [
    { key: 'spend', label: label('spend', t('design.spend')), value: money(tt.spend) },
    { key: 'sales', label: label('sales', t('design.sales')), value: money(tt.sales) },
    { key: 'acos', label: label('acos', 'ACOS'), value: formatPercent(tt.acos) },
    {
      key: 'cpc',
      label: label('cpc', t('design.cpc'), t('design.cpcFormula')),
      value: known(group.cpc) ? formatMoney(group.cpc, cur, locale) : '—',
    },
  ];
  const secondary = [
    { key: 'impressions', label: label('impressions', t('design.impressions')), value: count(tt.impressions) },
    { key: 'clicks', label: label('clicks', t('design.clicks')), value: count(tt.clicks) },
    { key: 'ctr', label: label('ctr', 'CTR'), value: formatPercent(tt.ctr) },
    { key: 'orders', label: label('orders', t('design.orders')), value: count(tt.orders) },
    { key: 'cvr', label: label('cvr', t('design.cvr'), t('design.cvrFormula')), value: formatPercent(group.cvr) },
    { key: 'roas', label: label('roas', 'ROAS'), value: formatRoas(tt.roas) },
  ];

  return (
    <section className="dashboard-group" data-group={group.key} aria-label={cur ?? t('design.unknownCurrency')}>
      <div className="dashboard-group-caption">
        <strong className="dashboard-currency">{cur ?? t('design.unknownCurrency')}</strong>
        <span>{t('design.accountCount', { count: group.accounts.length })}</span>
        <Tooltip label={t('design.currencyNote')} withArrow multiline w={280}>
          <ActionIcon variant="subtle" size="sm" aria-label={t('design.currencyNote')}>
            ?
          </ActionIcon>
        </Tooltip>
        <Button
          size="compact-xs"
          variant="light"
          ml="auto"
          disabled={group.campaigns.length === 0}
          onClick={() => setDrawer(true)}
        >
          {t('design.ai')}
        </Button>
      </div>
      {group.withoutReports.length > 0 && (
        <DataNote role="status" className="dashboard-missing">
          {t('design.missingShopReports', {
            shops: group.withoutReports.map((a) => a.accountName).join('、'),
          })}
        </DataNote>
      )}
      <div aria-label={t('design.metrics')} className="dashboard-metrics">
        <MetricStrip metrics={primary} />
        <MetricStrip metrics={secondary} />
      </div>
      <div className="dashboard-group-body">
        <Panel className="dashboard-trend">
          {group.trend.length === 0 ? (
            <ChartEmpty>{t('design.noReports')}</ChartEmpty>
          ) : !chartWanted ? (
            <div className="dashboard-chart-placeholder" />
          ) : (
            <Suspense fallback={<div className="dashboard-chart-placeholder" />}>
              <TrendChart trend={group.trend} currency={cur} />
            </Suspense>
          )}
        </Panel>
        <ShopContribution group={group} locale={locale} onSelectShop={onSelectShop} />
      </div>
      {group.campaigns.length > 0 && <ReviewList group={group} state={state} locale={locale} />}
      {drawer && <AnalysisDrawer group={group} state={state} opened onClose={() => setDrawer(false)} />}
    </section>
  );
}
