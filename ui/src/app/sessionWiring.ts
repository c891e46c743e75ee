// Start-up wiring: hands the identity layer's session to the foundation (request headers, access
// rights, the frame's user menu), so the foundation never imports identity.
import { provideSession } from '../foundation/session';
import { scopesOf } from '../foundation/access/rights';
import {
  currentRecord,
  isSignedIn,
  onTokensChanged,
  signOut,
  storedDisplayName,
  storedRecord,
} from '../identity/session/sessionClient';

export function wireSession(): void {
  provideSession({
    accessToken: () => currentRecord()?.accessToken || null,
    organisationId: () => currentRecord()?.orgId || null,
    isSignedIn,
    scopes: () => (isSignedIn() ? scopesOf(currentRecord() ?? storedRecord()) : []),
    displayName: storedDisplayName,
    onChanged: (handler) => onTokensChanged(() => handler()),
    signOut: (redirect) => signOut(redirect),
  });
}
