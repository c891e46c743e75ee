// The CPC curve of one SKU, in its own chunk so the tab paints before the chart library loads.
import {
  Area,
  AreaChart,
  CartesianGrid,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import type { CpcPoint } from '../../foundation/api/catalogue';
import { money } from './model';

export default function CpcChart({
  points,
  currency,
}: {
  points: CpcPoint[];
  currency: string | null;
}) {
  const data = points.map((p) => ({ date: p.date ?? p.day ?? '', CPC: p.cpc ?? null }));
  return (
    <div style={{ height: 260 }}>
      <ResponsiveContainer width="100%" height="100%">
        <AreaChart data={data} margin={{ top: 8, right: 16, bottom: 8, left: 16 }}>
          <CartesianGrid strokeDasharray="3 3" />
          <XAxis dataKey="date" />
          <YAxis tickFormatter={(v: number) => money(v, currency)} width={80} />
          <Tooltip formatter={(v) => money(typeof v === 'number' ? v : null, currency)} />
          <Area
            type="monotone"
            dataKey="CPC"
            stroke="#E11D48"
            fill="rgba(228, 29, 72, 0.1)"
            connectNulls
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}
