// Campaign records as table rows: the figures lifted to the top level under the column keys, so
// that search, sort and column preferences work on plain fields.
import type { Campaign } from '../../../../foundation/api/catalogue/campaigns';
import { amountOf } from '../../../shared/money';

export interface CampaignRow extends Campaign {
  name: string;
  state: string;
  dailyBudget: number | null;
  impressions: number | null;
  clicks: number | null;
  ctr: number | null;
  spend: number | null;
  sales: number | null;
  acos: number | null;
  roas: number | null;
}

const metric = (c: Campaign, key: keyof NonNullable<Campaign['metrics']>): number | null =>
  amountOf(c.metrics?.[key] ?? null);

export function toRow(c: Campaign): CampaignRow {
  return {
    ...c,
    id: String(c.id),
    name: c.campaignName,
    state: c.state ?? c.status,
    dailyBudget: amountOf(c.budgetAmount),
    impressions: metric(c, 'impressions'),
    clicks: metric(c, 'clicks'),
    ctr: metric(c, 'ctr'),
    spend: metric(c, 'spend'),
    sales: metric(c, 'sales'),
    acos: metric(c, 'acos'),
    roas: metric(c, 'roas'),
  };
}

/** Archived in any spelling: its budget cannot be edited and it offers no pause or resume. */
export const isArchived = (c: Pick<Campaign, 'state' | 'status'>): boolean =>
  String(c.state ?? c.status ?? '').toLowerCase() === 'archived';
