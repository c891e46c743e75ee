// Daily spend and sales of the campaign; a failed or empty chart says "No daily data".
import { LineChart } from '@mantine/charts';
import { Text } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import type { ChartPoint } from '../../foundation/api/catalogue/campaigns';
import { Panel } from '../../foundation/page';
import { chartRows } from './detailMath';
import '@mantine/charts/styles.css';

export function TrendChart({ points }: { points: readonly ChartPoint[] | null }) {
  const { t } = useTranslation('campaignDetail');
  const rows = chartRows(points ?? []);
  return (
    <Panel title={t('chart.title')}>
      {rows.length === 0 ? (
        <Text c="dimmed" size="sm" ta="center" py="lg">
          {t('chart.empty')}
        </Text>
      ) : (
        <LineChart
          h={260}
          data={rows}
          dataKey="date"
          curveType="monotone"
          connectNulls={false}
          withLegend
          withDots={false}
          tooltipProps={{ cursor: true }}
          series={[
            { name: 'spend', label: t('chart.spend'), color: '#E11D48' },
            { name: 'sales', label: t('chart.sales'), color: '#10b981' },
          ]}
        />
      )}
    </Panel>
  );
}
