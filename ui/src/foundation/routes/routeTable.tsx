// The route table inside every workspace tab. A page lands by creating its module at the path named
// here with a default export; until then its route renders an empty panel. Pages load on demand so
// that the start bundle stays small.
import { Suspense, type ComponentType } from 'react';
import { Navigate, Outlet, useLocation, type RouteObject } from 'react-router';
import { AdsScopeProvider, useAdsScope } from '../scope/AdsScopeProvider';
import { lazyModules } from '../page/lazyModules';
import { resolveHome } from '../workspace/state';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type PageModule = { default: ComponentType<any> };

const pageModules = import.meta.glob<PageModule>([
  '../../reporting/dashboard/DashboardPage.tsx',
  '../../campaigns/accounts/AdAccountsPage.tsx',
  '../../campaigns/wizard/CampaignWizardPage.tsx',
  '../../campaigns/workbench/WorkbenchPage.tsx',
  '../../campaigns/detail/CampaignDetailPage.tsx',
  '../../campaigns/portfolios/PortfoliosPage.tsx',
  '../../campaigns/creatives/CreativesPage.tsx',
  '../../campaigns/sb-creatives/SbCreativesPage.tsx',
  '../../campaigns/placements/PlacementsPage.tsx',
  '../../campaigns/stores/StoresPage.tsx',
  '../../optimization/operation-log/OperationLogPage.tsx',
  '../../optimization/search-terms/SearchTermsPage.tsx',
  '../../optimization/automation/AutomationPage.tsx',
  '../../optimization/schedule/SchedulePage.tsx',
  '../../optimization/alerts/AlertsPage.tsx',
  '../../optimization/snapshots/SnapshotsPage.tsx',
  '../../optimization/warnings/WarningsPage.tsx',
  '../../reporting/reports/ReportsPage.tsx',
  '../business/BusinessEntryPage.tsx',
]);

/** The page component of a module path, or null while the module does not exist. */
export const pageComponent = lazyModules(pageModules);

export type AdType = 'sp' | 'sb' | 'sd';

export interface PageRoute {
  path: string;
  module: string;
  /** Marker on the page's root element (`data-design-page`). */
  code?: string;
  /** Rebuilt with the tab's scope key as identity. */
  remount?: boolean;
  props?: Record<string, unknown>;
}

const AD_TYPES: AdType[] = ['sp', 'sb', 'sd'];
const M = {
  dashboard: '../../reporting/dashboard/DashboardPage.tsx',
  accounts: '../../campaigns/accounts/AdAccountsPage.tsx',
  wizard: '../../campaigns/wizard/CampaignWizardPage.tsx',
  workbench: '../../campaigns/workbench/WorkbenchPage.tsx',
  detail: '../../campaigns/detail/CampaignDetailPage.tsx',
  portfolios: '../../campaigns/portfolios/PortfoliosPage.tsx',
  creatives: '../../campaigns/creatives/CreativesPage.tsx',
  sbCreatives: '../../campaigns/sb-creatives/SbCreativesPage.tsx',
  placements: '../../campaigns/placements/PlacementsPage.tsx',
  stores: '../../campaigns/stores/StoresPage.tsx',
  operationLog: '../../optimization/operation-log/OperationLogPage.tsx',
  searchTerms: '../../optimization/search-terms/SearchTermsPage.tsx',
  automation: '../../optimization/automation/AutomationPage.tsx',
  schedule: '../../optimization/schedule/SchedulePage.tsx',
  alerts: '../../optimization/alerts/AlertsPage.tsx',
  snapshots: '../../optimization/snapshots/SnapshotsPage.tsx',
  warnings: '../../optimization/warnings/WarningsPage.tsx',
  reports: '../../reporting/reports/ReportsPage.tsx',
  business: '../business/BusinessEntryPage.tsx',
} as const;

export const PAGE_MODULES = M;

export const pageRoutes: PageRoute[] = [
  { path: '/business', module: M.business },
  { path: '/dashboard', module: M.dashboard, code: 'B01' },
  { path: '/ad-accounts', module: M.accounts },
  { path: '/campaigns/new', module: M.wizard, code: 'B04' },
  ...AD_TYPES.map((t) => ({
    path: `/${t}`,
    module: M.workbench,
    code: `B02-${t.toUpperCase()}`,
    remount: true,
    props: { adType: t },
  })),
  ...AD_TYPES.map((t) => ({
    path: `/${t}/campaigns/:id`,
    module: M.detail,
    remount: true,
    props: { adType: t },
  })),
  { path: '/portfolios', module: M.portfolios, code: 'B07' },
  { path: '/creatives', module: M.creatives, code: 'C06' },
  { path: '/sb-creatives', module: M.sbCreatives, code: 'C07' },
  { path: '/placements', module: M.placements, code: 'B06', remount: true },
  { path: '/operation-log', module: M.operationLog, code: 'C10' },
  { path: '/search-terms', module: M.searchTerms, code: 'B05' },
  { path: '/bid-rules', module: M.automation, code: 'C02', props: { mode: 'bidding' } },
  { path: '/automation', module: M.automation, code: 'C01' },
  { path: '/schedule', module: M.schedule, code: 'C03' },
  { path: '/alerts', module: M.alerts, code: 'C04' },
  { path: '/snapshots', module: M.snapshots, code: 'C11' },
  { path: '/warnings', module: M.warnings, code: 'C05' },
  { path: '/stores', module: M.stores, code: 'C08' },
  ...AD_TYPES.map((t) => ({
    path: `/reports/${t}`,
    module: M.reports,
    code: `C09-${t.toUpperCase()}`,
    remount: true,
    props: { adType: t },
  })),
];

function PageBody({ route }: { route: PageRoute }) {
  const Page = pageComponent(route.module);
  return (
    <div className="ads-design-page" data-design-page={route.code}>
      {Page ? (
        <Suspense fallback={null}>
          <Page {...route.props} />
        </Suspense>
      ) : null}
    </div>
  );
}

function RemountedPage({ route }: { route: PageRoute }) {
  const { scopeKey } = useAdsScope();
  return <PageBody key={scopeKey} route={route} />;
}

function PageSlot({ route }: { route: PageRoute }) {
  return route.remount ? <RemountedPage route={route} /> : <PageBody route={route} />;
}

/** "/" lands on the home page with its query, which carries the scope. */
function HomeRedirect() {
  const { search } = useLocation();
  return <Navigate to={resolveHome('/' + search)} replace />;
}

function TabLayout() {
  return (
    <AdsScopeProvider>
      <Outlet />
    </AdsScopeProvider>
  );
}

/** The routes of one tab's memory router; an unmatched path shows an empty panel. */
export const tabRoutes: RouteObject[] = [
  {
    element: <TabLayout />,
    children: [
      { path: '/', element: <HomeRedirect /> },
      ...pageRoutes.map((route) => ({ path: route.path, element: <PageSlot route={route} /> })),
      { path: '*', element: null },
    ],
  },
];
