// Locale namespaces. All but `workbench` are loaded at start; `workbench` is
// fetched the first time a screen asks for it.
export const START_NAMESPACES = [
  'ui',
  'common',
  'nav',
  'auth',
  'campaign',
  'targeting',
  'automation',
  'reports',
  'dashboard',
  'errors',
  'accounts',
  'searchterm',
  'bidrule',
  'alert',
  'audit',
  'creative',
  'dayparting',
  'placement',
  'portfolio',
  'snapshot',
  'warning',
  'store',
  'scope',
  'authz',
  'creation',
  'campaignDetail',
  'insight',
] as const;

export const ON_DEMAND_NAMESPACES = ['workbench'] as const;

export const ALL_NAMESPACES = [...START_NAMESPACES, ...ON_DEMAND_NAMESPACES] as const;
export type Namespace = (typeof ALL_NAMESPACES)[number];

export const LANGUAGES = ['zh-CN', 'en-US'] as const;
export const FALLBACK_LANGUAGE = 'zh-CN';
export const LANGUAGE_KEY = 'talvex_ads_lang';
export const DEFAULT_NAMESPACE = 'common';
