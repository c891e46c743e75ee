// Every tab's panel stays mounted with its own in-memory router; only the active one shows, so
// pages in hidden tabs keep running.
import { useEffect, useRef, useState } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { tabRoutes } from '../routes/routeTable';
import { TabIdContext } from './TabContext';
import { useWorkspace } from './WorkspaceProvider';
import type { WorkspaceTab } from './state';

const locationPath = (l: { pathname: string; search: string }) => l.pathname + l.search;

function TabRouter({ tab }: { tab: WorkspaceTab }) {
  const { updateTabPath, titleFor } = useWorkspace();
  const [router] = useState(() => createMemoryRouter(tabRoutes, { initialEntries: [tab.path] }));

  useEffect(() => {
    // The first report brings the computed caption to a tab opened with its path as title.
    const here = locationPath(router.state.location);
    if (here !== tab.path || titleFor(here) !== tab.title) updateTabPath(tab.id, here);
    let last = here;
    const unsubscribe = router.subscribe((state) => {
      const next = locationPath(state.location);
      if (next === last) return;
      last = next;
      updateTabPath(tab.id, next);
    });
    return unsubscribe;
    // The router lives as long as the tab; reports go to the same tab id.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [router, tab.id]);

  // The workspace may move a tab elsewhere (home with another scope); its router follows.
  const givenPath = useRef(tab.path);
  useEffect(() => {
    if (givenPath.current === tab.path) return;
    givenPath.current = tab.path;
    if (locationPath(router.state.location) !== tab.path) void router.navigate(tab.path);
  }, [router, tab.path]);

  useEffect(() => () => router.dispose(), [router]);

  return (
    <TabIdContext.Provider value={tab.id}>
      <RouterProvider router={router} />
    </TabIdContext.Provider>
  );
}

export function WorkspaceTabs() {
  const { tabs, activeId } = useWorkspace();
  return (
    <div className="talvex-workspace-panels" data-testid="workspace-panels">
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        return (
          <div
            key={tab.id}
            id={`workspace-panel-${tab.id}`}
            role="tabpanel"
            className="talvex-workspace-panel"
            data-tab-id={tab.id}
            data-tab-path={tab.path}
            data-active={active ? 'true' : 'false'}
            hidden={!active}
            style={active ? undefined : { display: 'none' }}
          >
            <TabRouter tab={tab} />
          </div>
        );
      })}
    </div>
  );
}
