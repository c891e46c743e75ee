// The real scope provider, scope bar, page blocks and resource table in a tab-like memory router,
// with the session of the signed-in page: lets the browser tests drive them against the local server
// before any page places them. The router's location stands for the tab's path.
// As in the product: the kit's base here, each component's styles with the module that uses it.
import '@mantine/core/styles/baseline.css';
import '@mantine/core/styles/global.css';
import { MantineProvider } from '@mantine/core';
import { QueryClientProvider } from '@tanstack/react-query';
import { Suspense, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { wireSession } from '../../../src/app/sessionWiring';
import { accountsApi, type AdAccount } from '../../../src/foundation/api/catalogue/accounts';
import { createQueryClient } from '../../../src/foundation/api/queryClient';
import { initI18n } from '../../../src/foundation/i18n/i18n';
import { ToastHost } from '../../../src/foundation/notifications/toast';
import {
  CommandBar,
  DataNote,
  PageFrame,
  PageHeading,
  Panel,
} from '../../../src/foundation/page/PageBlocks';
import { AdsScopeProvider, useAdsScope } from '../../../src/foundation/scope/AdsScopeProvider';
import { ScopeBar } from '../../../src/foundation/scope/ScopeBar';
import { ResourceTable } from '../../../src/foundation/table/ResourceTable';
import { applyProductTheme } from '../../../src/foundation/theme/productTheme';
import { cssVariablesResolver, mantineTheme } from '../../../src/foundation/theme/mantineTheme';
import {
  ThemePreferenceProvider,
  useResolvedTheme,
} from '../../../src/foundation/theme/ThemeProvider';

function Where() {
  const loc = useLocation();
  return <output data-testid="tab-path">{loc.pathname + loc.search}</output>;
}

function Accounts() {
  const { scopedQueryKey } = useAdsScope();
  return (
    <Panel title="Ad accounts" note="GET /ads/accounts">
      <ResourceTable<AdAccount>
        config={{
          title: '',
          queryKey: scopedQueryKey(['harness-accounts']),
          list: () => accountsApi.list(),
          columns: [
            { key: 'accountName', label: 'Account' },
            { key: 'marketplaceId', label: 'Marketplace' },
            { key: 'currencyCode', label: 'Currency' },
            { key: 'timezone', label: 'Time zone' },
            { key: 'authStatus', label: 'Status' },
          ],
          searchKeys: ['accountName', 'marketplaceId'],
          sortable: true,
          columnPrefs: true,
          selectionMode: 'multiple',
          bulkActions: [{ key: 'noop', label: 'Bulk', onAction: () => undefined }],
          pagination: { pageSize: 5 },
        }}
      />
    </Panel>
  );
}

function Kit({ children }: { children: ReactNode }) {
  const resolved = useResolvedTheme();
  return (
    <MantineProvider
      theme={mantineTheme}
      cssVariablesResolver={cssVariablesResolver}
      forceColorScheme={resolved}
      deduplicateCssVariables={false}
    >
      {children}
      <ToastHost />
    </MantineProvider>
  );
}

wireSession();
void initI18n();
applyProductTheme('ads');
const start = new URLSearchParams(location.search).get('path') ?? '/sp';
const router = createMemoryRouter(
  [
    {
      path: '*',
      element: (
        <AdsScopeProvider>
          <PageFrame code="HARNESS" style={{ padding: 24 }}>
            <PageHeading eyebrow="Harness" title="Workspace scope" />
            <ScopeBar onConnect={() => undefined} />
            <CommandBar end={<Where />} />
            <Accounts />
            <DataNote>Figures are never summed across currencies.</DataNote>
          </PageFrame>
        </AdsScopeProvider>
      ),
    },
  ],
  { initialEntries: [start] },
);

createRoot(document.getElementById('root')!).render(
  <ThemePreferenceProvider>
    <Kit>
      <QueryClientProvider client={createQueryClient()}>
        <Suspense fallback={<p>…</p>}>
          <RouterProvider router={router} />
        </Suspense>
      </QueryClientProvider>
    </Kit>
  </ThemePreferenceProvider>,
);
