import type { CampaignTypeName } from '../../foundation/api/catalogue/campaigns';

export type AdType = 'sp' | 'sb' | 'sd';

export const CAMPAIGN_TYPE: Record<AdType, CampaignTypeName> = {
  sp: 'sponsoredProducts',
  sb: 'sponsoredBrands',
  sd: 'sponsoredDisplay',
};

/** The ad type of a path's first segment; anything else counts as SP. */
export function adTypeOfPath(pathname: string): AdType {
  const first = pathname.split('/').filter(Boolean)[0];
  return first === 'sb' || first === 'sd' ? first : 'sp';
}
