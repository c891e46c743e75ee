// The trend of one currency group, in its own chunk so the figures paint before the chart loads.
// Two lenses: amounts (sales, spend) and efficiency (ACOS, CTR in per cent). Days without report
// rows are absent from the trend, so the lines simply join the days that have rows; a missing
// value inside a day stays a gap.
import { useEffect, useState } from 'react';
import { Tabs } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import {
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import type { TrendBucket } from './grouping';

const COLOURS = {
  light: { first: '#405D78', second: '#A45C3C', axis: '#e4e5e9', split: '#eaebef', label: '#737681', legend: '#737681' },
  dark: { first: '#9DBCD8', second: '#D5AC90', axis: '#3a3954', split: '#2d2c42', label: '#9595ac', legend: '#c2c2d2' },
};

function useDarkClass(): boolean {
  const read = () => document.documentElement.classList.contains('dark');
  const [dark, setDark] = useState(read);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(read()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, []);
  return dark;
}

const pct = (v: number | null) => (v === null ? null : Number((v * 100).toFixed(4)));

export default function TrendChart({ trend, currency }: { trend: TrendBucket[]; currency: string | null }) {
  const { t, i18n } = useTranslation('dashboard');
  const [lens, setLens] = useState<'performance' | 'efficiency'>('performance');
  const c = useDarkClass() ? COLOURS.dark : COLOURS.light;
  const single = trend.length === 1;
  const numberFormat = new Intl.NumberFormat(i18n.language || 'en-US');
  const data = trend.map((b) => ({
    date: b.date,
    first: lens === 'performance' ? b.sales : pct(b.acos),
    second: lens === 'performance' ? b.spend : pct(b.ctr),
  }));
  const names =
    lens === 'performance' ? [t('design.sales'), t('design.spend')] : ['ACOS', 'CTR'];
  const dot = single ? { r: 3.5 } : false;

  return (
    <div className="dashboard-chart" data-points={trend.length}>
      <Tabs value={lens} onChange={(v) => setLens(v === 'efficiency' ? 'efficiency' : 'performance')}>
        <Tabs.List aria-label={t('design.lens')}>
          <Tabs.Tab value="performance">{t('design.performance')}</Tabs.Tab>
          <Tabs.Tab value="efficiency">{t('design.efficiency')}</Tabs.Tab>
        </Tabs.List>
      </Tabs>
      <ResponsiveContainer width="100%" height={236}>
        <LineChart data={data} margin={{ left: 12, right: 20, top: 36, bottom: 45 }}>
          <CartesianGrid vertical={false} stroke={c.split} />
          <XAxis
            dataKey="date"
            tickFormatter={(d: string) => d.slice(5)}
            tickLine={false}
            stroke={c.axis}
            tick={{ fill: c.label, fontSize: 11 }}
            padding={{ left: 0, right: 0 }}
          />
          <YAxis
            label={{ value: lens === 'performance' ? (currency ?? '—') : '%', position: 'top', offset: 16, fill: c.label, fontSize: 11 }}
            tickFormatter={(v: number) => (lens === 'performance' ? numberFormat.format(v) : `${v}%`)}
            axisLine={false}
            tickLine={false}
            tick={{ fill: c.label, fontSize: 11 }}
          />
          <Tooltip />
          <Legend
            align="left"
            verticalAlign="bottom"
            iconType="plainline"
            wrapperStyle={{ color: c.legend, fontSize: 12 }}
          />
          <Line name={names[0]} dataKey="first" stroke={c.first} strokeWidth={2.5} dot={dot} isAnimationActive={false} connectNulls={false} />
          <Line name={names[1]} dataKey="second" stroke={c.second} strokeWidth={2} dot={dot} isAnimationActive={false} connectNulls={false} />
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
}
