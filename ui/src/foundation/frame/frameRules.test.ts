import { frameDisplayName, userNameFromStored } from './displayName';
import {
  breadcrumbs,
  currentGroupId,
  itemMatches,
  navGroups,
  navTitleForPath,
  splitPath,
  visibleNavGroups,
} from './navItems';
import { compareVersions, findComponent, tierFor, upgradeLink } from './updateCheck';
import en from '../../../public/locales/en-US/nav.json';

const t = (key: string) =>
  key.split('.').reduce<unknown>((o, k) => (o as Record<string, unknown>)?.[k], en) as string;
const scopesOf =
  (...s: string[]) =>
  (...want: string[]) =>
    want.some((w) => s.includes(w));
const shape = (groups: ReturnType<typeof visibleNavGroups>) =>
  Object.fromEntries(groups.map((g) => [g.id, g.children.map((c) => c.path)]));

// The demo administrator holds every scope the navigation names; the demo viewer every read scope.
const ADMIN = navGroups.flatMap((g) => g.children.flatMap((c) => c.requiredScopes));
const VIEWER = [
  'campaign',
  'portfolio',
  'product-target',
  'report',
  'automation',
  'bidding-rule',
  'schedule',
  'alert',
  'warning',
  'creative',
  'store',
  'asset',
  'snapshot',
].map((o) => `ads:${o}:read`);
const EVERYTHING = {
  overview: ['/dashboard'],
  campaignMgmt: ['/sp', '/sb', '/sd', '/portfolios'],
  optimization: ['/search-terms', '/placements'],
  automation: ['/automation', '/bid-rules', '/schedule', '/alerts', '/warnings'],
  creativeBrand: ['/creatives', '/sb-creatives', '/stores'],
  reports: ['/reports/sp', '/reports/sb', '/reports/sd', '/operation-log', '/snapshots'],
  account: ['/ad-accounts'],
};

describe('navigation by scopes', () => {
  it.each([
    { who: 'administrator', scopes: ADMIN, want: EVERYTHING },
    { who: 'demo viewer (read scopes only)', scopes: VIEWER, want: EVERYTHING },
    {
      who: 'read-only campaigns',
      scopes: ['ads:campaign:read'],
      want: {
        overview: ['/dashboard'],
        campaignMgmt: ['/sp', '/sb', '/sd'],
        optimization: ['/search-terms'],
        reports: ['/operation-log'],
        account: ['/ad-accounts'],
      },
    },
    {
      who: 'reports only',
      scopes: ['ads:report:read'],
      want: { reports: ['/reports/sp', '/reports/sb', '/reports/sd'] },
    },
    { who: 'store reader', scopes: ['ads:store:read'], want: { creativeBrand: ['/stores'] } },
    { who: 'nobody', scopes: [], want: {} },
  ])('$who', ({ scopes, want }) => {
    expect(shape(visibleNavGroups(scopesOf(...scopes)))).toEqual(want);
  });
});

describe('current item, group, breadcrumbs and titles', () => {
  const all = visibleNavGroups(scopesOf(...ADMIN));
  const loc = (path: string) => splitPath(path);

  it.each([
    ['/sp', '/sp', true],
    ['/sp', '/sp?adAccountId=1', true],
    ['/sp', '/sp?tab=all', true],
    ['/sp', '/sp?tab=keywords', false],
    ['/sp', '/sp/campaigns/1', false],
    ['/alerts?tab=inbox', '/alerts?tab=inbox&x=1', true],
    ['/alerts?tab=inbox', '/alerts', false],
  ])('item %s matches %s: %s', (item, path, want) =>
    expect(itemMatches(item, loc(path))).toBe(want),
  );

  it.each([
    ['/sp?adAccountId=1', 'campaignMgmt', ['Campaign management', 'SP Ads']],
    ['/sp/campaigns/123', 'campaignMgmt', ['Campaign management', 'SP Ads · campaigns']],
    // a sub-view of the item: its group stays current, though no crumb rule applies
    ['/sp?tab=keywords', 'campaignMgmt', ['Workbench']],
    ['/dashboard', 'overview', ['Workbench', 'Dashboard']],
    ['/reports/sd', 'reports', ['Data & review', 'SD Reports']],
    ['/business?view=overview', null, ['Workbench']],
    ['/', null, ['Workbench']],
  ])('%s: group %s, crumbs %j', (path, group, crumbs) => {
    expect(currentGroupId(all, loc(path))).toBe(group);
    expect(breadcrumbs(all, loc(path), t).map((c) => c.label)).toEqual(crumbs);
  });

  it("links crumbs to the group's first item and the item; names the rest without a link", () => {
    expect(breadcrumbs(all, loc('/portfolios'), t)).toEqual([
      { label: 'Campaign management', path: '/sp' },
      { label: 'Portfolios', path: '/portfolios' },
    ]);
    expect(breadcrumbs(all, loc('/sb/campaigns/9'), t)[1]).toEqual({ label: 'SB Ads · campaigns' });
    expect(breadcrumbs([], loc('/'), t)).toEqual([{ label: '首页' }]);
  });

  it.each([
    ['/sp?adAccountId=1', 'SP Ads'],
    ['/sp/campaigns/123', 'SP Ads · 123'],
    ['/campaigns/new', 'new'],
    ['/business?view=overview', 'business'],
    ['/reports/sb', 'SB Reports'],
  ])('tab title of %s is %s', (path, want) => expect(navTitleForPath(all, path, t)).toBe(want));
});

describe('update check', () => {
  const comp = (over: object) => ({
    component: 'ads',
    componentType: 'desktop',
    version: '1.5.0',
    ...over,
  });
  it.each([
    ['1.4.0', { minVersion: '1.4.1' }, 'forced'],
    ['v1.5.0-beta.2', {}, 'upToDate'],
    ['1.5.1', { enforcement: 'forced' }, 'upToDate'],
    ['1.4.9', { enforcement: 'forced' }, 'forced'],
    ['1.4.9', { enforcement: 'recommended' }, 'recommended'],
    ['1.4.9', {}, 'optional'],
    [null, { enforcement: 'forced' }, 'forced'],
    [null, { enforcement: 'recommended' }, 'optional'],
  ])('own %s with %j: %s', (own, over, want) => expect(tierFor(comp(over), own)).toBe(want));

  it.each([
    ['1.2', '1.2.0', 0],
    ['release-2.0.1+build7', '2.0.1', 0],
    ['1.10.0', '1.9.9', 1],
    ['x.y', '0.0.1', -1],
  ])('compare %s with %s', (a, b, want) => expect(compareVersions(a, b)).toBe(want));

  it('takes the first component of this product that is not a service', () => {
    const answer = {
      train: 't',
      components: [
        { component: 'ads', componentType: 'service', version: '9' },
        comp({ version: '2.0.0' }),
      ],
    };
    expect(findComponent(answer, 'ads')?.version).toBe('2.0.0');
    expect(findComponent({ components: 'x' }, 'ads')).toBeNull();
    expect(upgradeLink('ads')).toBe('talvex-launcher://product/ads?action=upgrade');
  });
});

describe('display name', () => {
  it.each([
    [{ displayName: '  Alice  ' }, 'Acme · bob', 'Alice'],
    [{ displayName: ' ', email: 'carol@x.io' }, 'Acme · bob', 'bob'],
    [{ email: 'carol@x.io' }, '', 'carol'],
    [null, '', '用户'],
  ])('%j with %s', (profile, stored, want) =>
    expect(frameDisplayName(profile, userNameFromStored(stored))).toBe(want),
  );
});
