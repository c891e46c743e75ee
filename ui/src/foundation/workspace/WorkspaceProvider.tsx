import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { hasAnyScope } from '../access/useAccess';
import { NAV_NS } from '../frame/navItems';
import * as ws from './state';
import { tabTitle } from './tabTitles';

export interface WorkspaceContextValue {
  tabs: ws.WorkspaceTab[];
  activeId: string | null;
  /** Same as `activeId`. */
  activeTabId: string | null;
  /** Opens (or activates the tab already showing) a path; without a title the path stands in. */
  openTab(path: string, title?: string): void;
  closeTab(id: string): void;
  activateTab(id: string): void;
  /** A tab's router moved; without a title the caption is computed from the path. */
  updateTabPath(id: string, path: string, title?: string): void;
  /** Caption for a path from the navigation items the user may see. */
  titleFor(path: string): string;
}

const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);

export function WorkspaceProvider({
  initialPath = ws.INITIAL_PATH,
  children,
}: {
  initialPath?: string;
  children: ReactNode;
}) {
  const { t } = useTranslation(NAV_NS);
  const titleFor = useCallback((path: string) => tabTitle(path, hasAnyScope, t), [t]);
  const [state, setState] = useState<ws.WorkspaceState>(() =>
    ws.initialWorkspace(Date.now(), initialPath, titleFor(initialPath)),
  );

  const openTab = useCallback((path: string, title?: string) => {
    setState((s) => ws.openTab(s, path, title ?? path, Date.now()));
  }, []);
  const closeTab = useCallback((id: string) => setState((s) => ws.closeTab(s, id)), []);
  const activateTab = useCallback(
    (id: string) => setState((s) => ws.activateTab(s, id, Date.now())),
    [],
  );
  const updateTabPath = useCallback(
    (id: string, path: string, title?: string) =>
      setState((s) => ws.updateTabPath(s, id, path, title ?? titleFor(path), Date.now())),
    [titleFor],
  );

  const value = useMemo<WorkspaceContextValue>(
    () => ({
      tabs: state.tabs,
      activeId: state.activeId,
      activeTabId: state.activeId,
      openTab,
      closeTab,
      activateTab,
      updateTabPath,
      titleFor,
    }),
    [state, openTab, closeTab, activateTab, updateTabPath, titleFor],
  );
  return <WorkspaceContext.Provider value={value}>{children}</WorkspaceContext.Provider>;
}

export function useWorkspace(): WorkspaceContextValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error('useWorkspace() must be called inside <WorkspaceProvider>');
  return value;
}

/** For pieces that may also render outside a workspace. */
export function useOptionalWorkspace(): WorkspaceContextValue | null {
  return useContext(WorkspaceContext);
}
