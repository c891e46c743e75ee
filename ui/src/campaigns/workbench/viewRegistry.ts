// The management page's views by ad type, and the modules that render them. A view module lives at
// views/<key>/index.tsx with a default export; until it exists its tab shows an empty panel.
import type { ComponentType, LazyExoticComponent } from 'react';
import { lazyModules } from '../../foundation/page/lazyModules';
import type { AdType, WorkbenchViewProps } from './views/types';

export type ViewKey =
  'campaigns' | 'adgroups' | 'products' | 'targeting' | 'negative' | 'search-terms' | 'creatives';

/** Label keys in the `campaign` namespace. */
const LABELS: Record<ViewKey, string> = {
  campaigns: 'tabs.campaigns',
  adgroups: 'tabs.adGroups',
  products: 'tabs.productAds',
  targeting: 'tabs.targeting',
  negative: 'tabs.negative',
  'search-terms': 'tabs.searchTerms',
  creatives: 'tabs.creatives',
};

const VIEWS: Record<AdType, readonly ViewKey[]> = {
  sp: ['campaigns', 'adgroups', 'products', 'targeting', 'negative', 'search-terms'],
  sb: ['campaigns', 'adgroups', 'targeting', 'creatives', 'negative', 'search-terms'],
  sd: ['campaigns', 'adgroups', 'products', 'targeting'],
};

export interface ViewEntry {
  key: ViewKey;
  labelKey: string;
}

export function viewsOf(adType: AdType): ViewEntry[] {
  return VIEWS[adType].map((key) => ({
    key,
    labelKey: adType === 'sd' && key === 'targeting' ? 'tabs.productAudience' : LABELS[key],
  }));
}

/** The view named in the query, or the first view when it is absent or unknown. */
export function selectedView(adType: AdType, requested: string | null): ViewKey {
  const keys = VIEWS[adType];
  return keys.includes(requested as ViewKey) ? (requested as ViewKey) : keys[0];
}

type ViewModule = { default: ComponentType<WorkbenchViewProps> };
const viewAt = lazyModules(import.meta.glob<ViewModule>('./views/*/index.tsx'));

export function viewComponent(
  key: ViewKey,
): LazyExoticComponent<ComponentType<WorkbenchViewProps>> | null {
  return viewAt(`./views/${key}/index.tsx`);
}
