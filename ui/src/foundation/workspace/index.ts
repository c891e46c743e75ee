export { WorkspaceProvider, useWorkspace, useOptionalWorkspace } from './WorkspaceProvider';
export type { WorkspaceContextValue } from './WorkspaceProvider';
export { WorkspaceTabs } from './WorkspaceTabs';
export { useTabId } from './TabContext';
export { MAX_TABS, normalisePath } from './state';
export type { WorkspaceState, WorkspaceTab } from './state';
