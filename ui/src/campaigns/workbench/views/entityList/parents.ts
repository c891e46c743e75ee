// Parent options of create forms: the campaigns (and their ad groups) a new child may go under.
export interface ParentOption {
  value: string;
  label: string;
}

export interface CampaignLike {
  id: string | number;
  campaignName?: string | null;
  name?: string | null;
  status?: string | null;
  state?: string | null;
  adAccountId?: string | number | null;
  campaignType?: string | null;
}

export interface AdGroupLike {
  id: string | number;
  name?: string | null;
  campaignId?: string | number | null;
  state?: string | null;
  status?: string | null;
  adAccountId?: string | number | null;
  campaignType?: string | null;
}

const TYPE_NAMES: Record<string, string> = {
  sp: 'sponsoredProducts',
  sb: 'sponsoredBrands',
  sd: 'sponsoredDisplay',
};

const DOT = ' · ';

function typeName(type: string): string {
  return TYPE_NAMES[type.toLowerCase()] ?? type;
}

function qualifies(
  row: { status?: string | null; state?: string | null; adAccountId?: unknown; campaignType?: string | null },
  accountId: string,
  adType: 'sp' | 'sb' | 'sd',
): boolean {
  const state = String(row.status || row.state || '').toLowerCase();
  if (state === 'archived' || state === 'deleted') return false;
  if (row.adAccountId !== undefined && row.adAccountId !== null && String(row.adAccountId) !== accountId)
    return false;
  if (row.campaignType && typeName(row.campaignType) !== TYPE_NAMES[adType]) return false;
  return true;
}

const tail = (id: string) => id.slice(-6);

export function campaignOptions(
  campaigns: CampaignLike[],
  accountId: string,
  adType: 'sp' | 'sb' | 'sd',
): ParentOption[] {
  return campaigns
    .filter((c) => qualifies(c, accountId, adType))
    .map((c) => {
      const id = String(c.id);
      return { value: id, label: `${c.campaignName || c.name || id}${DOT}${tail(id)}` };
    });
}

export function adGroupOptions(
  groups: AdGroupLike[],
  campaigns: CampaignLike[],
  accountId: string,
  adType: 'sp' | 'sb' | 'sd',
): ParentOption[] {
  const parents = new Map(
    campaigns.filter((c) => qualifies(c, accountId, adType)).map((c) => [String(c.id), c]),
  );
  return groups
    .filter((g) => qualifies(g, accountId, adType) && parents.has(String(g.campaignId)))
    .map((g) => {
      const id = String(g.id);
      const campaign = parents.get(String(g.campaignId));
      return {
        value: id,
        label: [g.name || id, campaign?.campaignName || String(g.campaignId), tail(id)].join(DOT),
      };
    });
}
