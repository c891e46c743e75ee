// Six tiles of the campaign's figures over the scope's period, then CPC, ACoS and ROAS.
import { Group, Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import type { CampaignMetrics } from '../../foundation/api/catalogue/campaigns';
import { formatCount, formatRatio } from '../../foundation/i18n/format';
import { MetricStrip } from '../../foundation/page';
import { AcosChip, RoasChip } from '../shared/chips';
import { formatMoneyIn } from '../shared/money';
import { costPerClick } from './detailMath';

export function KeyFigures({
  metrics,
  currency,
}: {
  metrics?: CampaignMetrics | null;
  currency: string | null;
}) {
  const { t } = useTranslation('campaignDetail');
  const m = metrics ?? {};
  const cpc = costPerClick(m.spend, m.clicks);
  return (
    <>
      <MetricStrip
        metrics={[
          { key: 'spend', label: t('kpi.spend'), value: formatMoneyIn(m.spend, currency) },
          { key: 'sales', label: t('kpi.sales'), value: formatMoneyIn(m.sales, currency) },
          { key: 'orders', label: t('kpi.orders'), value: formatCount(m.orders) },
          { key: 'impressions', label: t('kpi.impressions'), value: formatCount(m.impressions) },
          { key: 'clicks', label: t('kpi.clicks'), value: formatCount(m.clicks) },
          { key: 'ctr', label: t('kpi.ctr'), value: formatRatio(m.ctr) },
        ]}
      />
      <Group gap="lg" className="talvex-ratio-line">
        <Text size="sm">
          {t('kpi.cpc')}: <span data-metric="cpc">{formatMoneyIn(cpc, currency)}</span>
        </Text>
        <Group gap={6}>
          <Text size="sm">{t('kpi.acos')}</Text>
          <AcosChip value={m.acos} />
        </Group>
        <Group gap={6}>
          <Text size="sm">{t('kpi.roas')}</Text>
          <RoasChip value={m.roas} />
        </Group>
      </Group>
    </>
  );
}
