// The navigation table of the frame as data, plus the pure rules that read it: visibility by scope,
// item matching, the current group, breadcrumbs and tab titles. Labels are keys of the `nav`
// namespace; icons are glyph names resolved by the frame's icon map.

export type NavIconName =
  | 'layout-dashboard'
  | 'gauge'
  | 'megaphone'
  | 'target'
  | 'radio'
  | 'crosshair'
  | 'layers'
  | 'search'
  | 'map-pin'
  | 'zap'
  | 'bot'
  | 'sliders-horizontal'
  | 'calendar-clock'
  | 'bell-ring'
  | 'triangle-alert'
  | 'image'
  | 'video'
  | 'building-2'
  | 'file-chart-column-increasing'
  | 'chart-column'
  | 'chart-line'
  | 'trending-up'
  | 'history'
  | 'camera'
  | 'store'
  | 'briefcase';

export interface NavItem {
  /** Stable key of the item (also the last part of its label key). */
  key: string;
  /** In-app path, possibly with a query of one parameter and its value. */
  path: string;
  labelKey: string;
  icon: NavIconName;
  /** Visible when the user has any one of these; empty = always visible. */
  requiredScopes: readonly string[];
}

export interface NavGroup {
  id: string;
  labelKey: string;
  icon: NavIconName;
  children: readonly NavItem[];
}

/** Namespace of every label key below. */
export const NAV_NS = 'nav';

const CAMPAIGN = ['ads:campaign:read', 'ads:campaign:manage'] as const;
const REPORT = ['ads:report:read', 'ads:report:act'] as const;
const CREATIVE = ['ads:creative:read', 'ads:creative:manage'] as const;

const item = (
  key: string,
  path: string,
  icon: NavIconName,
  requiredScopes: readonly string[],
): NavItem => ({ key, path, labelKey: `items.${key}`, icon, requiredScopes });

export const navGroups: readonly NavGroup[] = [
  {
    id: 'overview',
    labelKey: 'groups.overview',
    icon: 'layout-dashboard',
    children: [item('dashboard', '/dashboard', 'gauge', CAMPAIGN)],
  },
  {
    id: 'campaignMgmt',
    labelKey: 'groups.campaignMgmt',
    icon: 'megaphone',
    children: [
      item('sp', '/sp', 'target', CAMPAIGN),
      item('sb', '/sb', 'radio', CAMPAIGN),
      item('sd', '/sd', 'crosshair', CAMPAIGN),
      item('portfolios', '/portfolios', 'layers', ['ads:portfolio:read', 'ads:portfolio:manage']),
    ],
  },
  {
    id: 'optimization',
    labelKey: 'groups.optimization',
    icon: 'target',
    children: [
      item('searchTerms', '/search-terms', 'search', CAMPAIGN),
      item('placements', '/placements', 'map-pin', [
        'ads:product-target:read',
        'ads:product-target:manage',
      ]),
    ],
  },
  {
    id: 'automation',
    labelKey: 'groups.automation',
    icon: 'zap',
    children: [
      item('automation', '/automation', 'bot', [
        'ads:automation:read',
        'ads:automation:create',
        'ads:automation:act',
      ]),
      item('bidRules', '/bid-rules', 'sliders-horizontal', [
        'ads:bidding-rule:read',
        'ads:bidding-rule:manage',
      ]),
      item('schedule', '/schedule', 'calendar-clock', ['ads:schedule:read', 'ads:schedule:manage']),
      item('alerts', '/alerts', 'bell-ring', ['ads:alert:read', 'ads:alert:manage']),
      item('warnings', '/warnings', 'triangle-alert', ['ads:warning:read', 'ads:warning:manage']),
    ],
  },
  {
    id: 'creativeBrand',
    labelKey: 'groups.creativeBrand',
    icon: 'image',
    children: [
      item('creatives', '/creatives', 'image', CREATIVE),
      item('sbCreatives', '/sb-creatives', 'video', CREATIVE),
      item('stores', '/stores', 'building-2', ['ads:store:read', 'ads:campaign:manage']),
    ],
  },
  {
    id: 'reports',
    labelKey: 'groups.reports',
    icon: 'file-chart-column-increasing',
    children: [
      item('reportsSp', '/reports/sp', 'chart-column', REPORT),
      item('reportsSb', '/reports/sb', 'chart-line', REPORT),
      item('reportsSd', '/reports/sd', 'trending-up', REPORT),
      item('operationLog', '/operation-log', 'history', CAMPAIGN),
      item('snapshots', '/snapshots', 'camera', ['ads:snapshot:read', 'ads:snapshot:create']),
    ],
  },
  {
    id: 'account',
    labelKey: 'groups.account',
    icon: 'store',
    children: [item('adAccounts', '/ad-accounts', 'briefcase', CAMPAIGN)],
  },
];

export type HasAnyScope = (...scopes: string[]) => boolean;

/** Groups and items the user may see: an item needs any one of its scopes; empty groups go. */
export function visibleNavGroups(
  hasAnyScope: HasAnyScope,
  groups: readonly NavGroup[] = navGroups,
): NavGroup[] {
  const out: NavGroup[] = [];
  for (const group of groups) {
    const children = group.children.filter(
      (it) => it.requiredScopes.length === 0 || hasAnyScope(...it.requiredScopes),
    );
    if (children.length > 0) out.push({ ...group, children });
  }
  return out;
}

export interface NavLocation {
  pathname: string;
  search: string;
}

/** Splits an in-app path ("/sp?x=1") into pathname and search ("?x=1" or ""). */
export function splitPath(path: string): NavLocation {
  const q = path.indexOf('?');
  return q < 0
    ? { pathname: path, search: '' }
    : { pathname: path.slice(0, q), search: path.slice(q) };
}

/**
 * An item matches a location when the pathnames are equal and either the item's single query
 * parameter has the same value in the location, or (item without query) the location's `tab`
 * parameter is absent or "all".
 */
export function itemMatches(itemPath: string, loc: NavLocation): boolean {
  const { pathname, search } = splitPath(itemPath);
  if (pathname !== loc.pathname) return false;
  const query = new URLSearchParams(loc.search);
  if (search.length > 1) {
    const [name, value] = [...new URLSearchParams(search).entries()][0] ?? [];
    return name === undefined || query.get(name) === value;
  }
  const tab = query.get('tab');
  return tab === null || tab === 'all';
}

export interface NavHit {
  group: NavGroup;
  item: NavItem;
}

export function findMatchingItem(groups: readonly NavGroup[], loc: NavLocation): NavHit | null {
  for (const group of groups)
    for (const it of group.children) if (itemMatches(it.path, loc)) return { group, item: it };
  return null;
}

/** First item whose pathname is not "/" and is a proper path prefix of `pathname`. */
export function findPrefixItem(
  groups: readonly NavGroup[],
  pathname: string,
  allowEqual: boolean,
): NavHit | null {
  for (const group of groups)
    for (const it of group.children) {
      const p = splitPath(it.path).pathname;
      if (p === '/') continue;
      if ((allowEqual && pathname === p) || pathname.startsWith(p + '/'))
        return { group, item: it };
    }
  return null;
}

/** Id of the current group for a location, or null. */
export function currentGroupId(groups: readonly NavGroup[], loc: NavLocation): string | null {
  const hit = findMatchingItem(groups, loc) ?? findPrefixItem(groups, loc.pathname, true);
  return hit ? hit.group.id : null;
}

export interface Crumb {
  label: string;
  /** Destination when pressed; absent for a crumb that only names. */
  path?: string;
}

export type Translate = (key: string) => string;

/** Breadcrumbs for a location; the last crumb is the current one. */
export function breadcrumbs(groups: readonly NavGroup[], loc: NavLocation, t: Translate): Crumb[] {
  const hit = findMatchingItem(groups, loc);
  if (hit) {
    if (hit.group.children.length === 1 && hit.item.path === '/')
      return [{ label: t(hit.item.labelKey) }];
    return [
      { label: t(hit.group.labelKey), path: hit.group.children[0].path },
      { label: t(hit.item.labelKey), path: hit.item.path },
    ];
  }
  const prefix = findPrefixItem(groups, loc.pathname, false);
  if (prefix) {
    const base = splitPath(prefix.item.path).pathname;
    const rest = loc.pathname.slice(base.length + 1).split('/')[0];
    return [
      { label: t(prefix.group.labelKey), path: prefix.group.children[0].path },
      { label: `${t(prefix.item.labelKey)} · ${rest}` },
    ];
  }
  return [{ label: groups.length > 0 ? t(groups[0].labelKey) : '首页' }];
}

/**
 * Caption of a workspace tab for a path: the label of the item that matches it; else the label of
 * the item whose pathname prefixes it, with " · " and the last remaining segment; else the last
 * segment of the pathname (or the pathname when it has none).
 */
export function navTitleForPath(groups: readonly NavGroup[], path: string, t: Translate): string {
  const loc = splitPath(path);
  const hit = findMatchingItem(groups, loc);
  if (hit) return t(hit.item.labelKey);
  const lastSegment = (s: string) => s.split('/').filter(Boolean).pop();
  const prefix = findPrefixItem(groups, loc.pathname, true);
  if (prefix) {
    const base = splitPath(prefix.item.path).pathname;
    const rest = lastSegment(loc.pathname.slice(base.length));
    return rest ? `${t(prefix.item.labelKey)} · ${rest}` : t(prefix.item.labelKey);
  }
  return lastSegment(loc.pathname) ?? loc.pathname;
}
