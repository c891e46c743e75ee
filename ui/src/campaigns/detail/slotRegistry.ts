// Tabs of the campaign detail that other areas render: searchTerms, placements, rules, logs and ai.
// A slot module lives at slots/<key>/index.tsx with a default export; when it exists it replaces
// the built-in tab of the same key, and without one the tab shows an empty panel (or the built-in).
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { AdType } from '../shared/adType';

export type SlotKey = 'placements' | 'rules' | 'searchTerms' | 'logs' | 'ai';

export interface CampaignDetailSlotProps {
  campaignId: string;
  adType: AdType;
  accountId: string;
}

type SlotModule = { default: ComponentType<CampaignDetailSlotProps> };
const modules = import.meta.glob<SlotModule>('./slots/*/index.tsx');
const cache = new Map<string, LazyExoticComponent<ComponentType<CampaignDetailSlotProps>>>();

export function slotComponent(
  key: SlotKey,
): LazyExoticComponent<ComponentType<CampaignDetailSlotProps>> | null {
  const loader = modules[`./slots/${key}/index.tsx`];
  if (!loader) return null;
  let component = cache.get(key);
  if (!component) {
    component = lazy(loader);
    cache.set(key, component);
  }
  return component;
}
