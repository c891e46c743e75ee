// Workspace tabs as pure transitions; every one takes the time "now" in milliseconds.

export interface WorkspaceTab {
  id: string;
  /** Pathname, then "?" and the query when there is one. */
  path: string;
  title: string;
  lastActiveAt: number;
}

export interface WorkspaceState {
  /** In order of creation. */
  tabs: WorkspaceTab[];
  activeId: string | null;
}

export const MAX_TABS = 12;
export const INITIAL_PATH = '/dashboard';
/** The page "/" lands on. The workspace keeps a single tab of it. */
export const HOME_PATH = '/dashboard';

let tabCounter = 0;
/** "tab-" + now in base 36 + "-" + a counter rising for every tab of this run. */
export function newTabId(now: number): string {
  tabCounter += 1;
  return `tab-${now.toString(36)}-${tabCounter}`;
}

/** Trailing slashes leave the pathname ("/" stays "/"); the query stays. */
export function normalisePath(path: string): string {
  const q = path.indexOf('?');
  const pathname = q < 0 ? path : path.slice(0, q);
  const query = q < 0 ? '' : path.slice(q);
  const trimmed = pathname.replace(/\/+$/, '');
  return (trimmed === '' && pathname.startsWith('/') ? '/' : trimmed) + query;
}

const pathnameOf = (path: string) => {
  const q = path.indexOf('?');
  return q < 0 ? path : path.slice(0, q);
};

/** "/" is the home page; its query (the carried scope) stays. Other paths pass unchanged. */
export function resolveHome(path: string): string {
  const normalised = normalisePath(path);
  return pathnameOf(normalised) === '/' ? HOME_PATH + normalised.slice(1) : path;
}

export function initialWorkspace(
  now: number,
  path = INITIAL_PATH,
  title = path,
  id = newTabId(now),
): WorkspaceState {
  return { tabs: [{ id, path, title, lastActiveAt: now }], activeId: id };
}

export function openTab(
  state: WorkspaceState,
  path: string,
  title: string,
  now: number,
  id: string = newTabId(now),
): WorkspaceState {
  path = resolveHome(path);
  const wanted = normalisePath(path);
  const existing = state.tabs.find((t) => normalisePath(t.path) === wanted);
  if (existing) {
    return {
      tabs: state.tabs.map((t) => (t.id === existing.id ? { ...t, lastActiveAt: now } : t)),
      activeId: existing.id,
    };
  }
  // Home with another scope moves the open home tab there rather than adding a second one.
  const home =
    pathnameOf(wanted) === HOME_PATH
      ? state.tabs.find((t) => pathnameOf(normalisePath(t.path)) === HOME_PATH)
      : undefined;
  if (home) {
    return {
      tabs: state.tabs.map((t) => (t.id === home.id ? { ...t, path, lastActiveAt: now } : t)),
      activeId: home.id,
    };
  }
  let tabs = [...state.tabs, { id, path, title, lastActiveAt: now }];
  if (tabs.length > MAX_TABS) {
    let victim: WorkspaceTab | null = null;
    for (const t of tabs) {
      if (t.id === state.activeId) continue;
      if (!victim || t.lastActiveAt < victim.lastActiveAt) victim = t;
    }
    if (victim) tabs = tabs.filter((t) => t !== victim);
  }
  return { tabs, activeId: id };
}

export function closeTab(state: WorkspaceState, id: string): WorkspaceState {
  const index = state.tabs.findIndex((t) => t.id === id);
  if (index < 0) return state;
  const tabs = state.tabs.filter((t) => t.id !== id);
  if (state.activeId !== id) return { tabs, activeId: state.activeId };
  const next = tabs[index] ?? tabs[tabs.length - 1] ?? null;
  return { tabs, activeId: next ? next.id : null };
}

export function activateTab(state: WorkspaceState, id: string, now: number): WorkspaceState {
  if (!state.tabs.some((t) => t.id === id)) return state;
  return {
    tabs: state.tabs.map((t) => (t.id === id ? { ...t, lastActiveAt: now } : t)),
    activeId: id,
  };
}

export function updateTabPath(
  state: WorkspaceState,
  id: string,
  path: string,
  title: string,
  now: number,
): WorkspaceState {
  if (!state.tabs.some((t) => t.id === id)) return state;
  return {
    tabs: state.tabs.map((t) => (t.id === id ? { ...t, path, title, lastActiveAt: now } : t)),
    activeId: state.activeId,
  };
}
