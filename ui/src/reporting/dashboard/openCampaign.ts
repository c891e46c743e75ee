// Opening a campaign from the dashboard: the detail route of its type, with the row's account and
// the page's period in the query. Anything unexpected is a failure, never a wrong page.
import type { CampaignLookup } from '../../foundation/api/catalogue/overview';

const TYPES: Record<string, 'sp' | 'sb' | 'sd'> = {
  sponsoredProducts: 'sp',
  sponsoredBrands: 'sb',
  sponsoredDisplay: 'sd',
};

export interface OpenTarget {
  campaignId: string;
  accountId: string;
  profileId: string | null;
  from: string;
  to: string;
  attributionWindow: string;
}

/** The address to open, or null when the campaign cannot be opened from this row. */
export function campaignAddress(
  found: CampaignLookup,
  target: OpenTarget,
  currentQuery: URLSearchParams,
): string | null {
  const type = found.campaignType ? TYPES[found.campaignType] : undefined;
  if (!type) return null;
  if (found.adAccountId === null || found.adAccountId === undefined) return null;
  if (String(found.adAccountId) !== target.accountId) return null;
  const q = new URLSearchParams(currentQuery);
  q.set('adAccountId', target.accountId);
  if (target.profileId) q.set('profileId', target.profileId);
  else q.delete('profileId');
  q.set('from', target.from);
  q.set('to', target.to);
  q.set('attributionWindow', target.attributionWindow);
  return `/${type}/campaigns/${encodeURIComponent(target.campaignId)}?${q.toString()}`;
}
