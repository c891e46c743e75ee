// Tabs of the campaign detail that other areas render: searchTerms, placements, rules, logs and ai.
// A slot module lives at slots/<key>/index.tsx with a default export; when it exists it replaces
// the built-in tab of the same key, and without one the tab shows an empty panel (or the built-in).
import type { ComponentType, LazyExoticComponent } from 'react';
import { lazyModules } from '../../foundation/page/lazyModules';
import type { AdType } from '../shared/adType';

export type SlotKey = 'placements' | 'rules' | 'searchTerms' | 'logs' | 'ai';

export interface CampaignDetailSlotProps {
  campaignId: string;
  adType: AdType;
  accountId: string;
}

type SlotModule = { default: ComponentType<CampaignDetailSlotProps> };
const slotAt = lazyModules(import.meta.glob<SlotModule>('./slots/*/index.tsx'));

export function slotComponent(
  key: SlotKey,
): LazyExoticComponent<ComponentType<CampaignDetailSlotProps>> | null {
  return slotAt(`./slots/${key}/index.tsx`);
}
