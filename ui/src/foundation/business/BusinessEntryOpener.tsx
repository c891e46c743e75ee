// The two halves of the business entry opener. Both read the links the program was started with
// and every new link of the shell's deep-link facility; the signed-out half keeps the destination
// for later, the signed-in half opens it as a workspace tab.
import { useEffect, useRef } from 'react';
import { bringMainWindowToFront, currentDeepLinks, onDeepLinks } from '../../platform/shell';
import { session } from '../session';
import { useWorkspace } from '../workspace/WorkspaceProvider';
import { parseBusinessLink, storeDestination, takeDestination } from './businessLink';

function useDeepLinks(handle: (destination: string) => void) {
  const handleRef = useRef(handle);
  handleRef.current = handle;
  useEffect(() => {
    let live = true;
    const onLinks = (links: string[]) => {
      for (const link of links) {
        const destination = parseBusinessLink(link);
        if (!destination || !live) continue;
        bringMainWindowToFront();
        handleRef.current(destination);
      }
    };
    const off = onDeepLinks(onLinks);
    currentDeepLinks().then(onLinks, () => {});
    return () => {
      live = false;
      off();
    };
  }, []);
}

/** Always mounted: keeps a destination that arrives while nobody is signed in. */
export function BusinessEntrySignedOut() {
  useDeepLinks((destination) => {
    if (!session().isSignedIn()) storeDestination(destination);
  });
  return null;
}

/** Inside the workspace: opens destinations as tabs, also one stored before the sign-in. */
export function BusinessEntrySignedIn() {
  const { openTab, tabs, activeId } = useWorkspace();
  useDeepLinks((destination) => {
    if (session().isSignedIn()) openTab(destination);
    else storeDestination(destination);
  });
  useEffect(() => {
    if (!session().isSignedIn()) return;
    const stored = takeDestination();
    if (stored) openTab(stored);
  }, [openTab, tabs, activeId]);
  return null;
}
