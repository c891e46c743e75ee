import { AppFrame } from '../foundation/frame/AppFrame';
import { BusinessEntrySignedIn } from '../foundation/business/BusinessEntryOpener';
import { WorkspaceProvider } from '../foundation/workspace/WorkspaceProvider';
import { WorkspaceTabs } from '../foundation/workspace/WorkspaceTabs';
import { QueryCache } from './QueryCache';

/** The signed-in workspace: the frame around the tab panels, starting with one dashboard tab. */
export function Workspace() {
  return (
    <QueryCache>
      <WorkspaceProvider initialPath="/dashboard">
        <BusinessEntrySignedIn />
        <AppFrame>
          <WorkspaceTabs />
        </AppFrame>
      </WorkspaceProvider>
    </QueryCache>
  );
}
