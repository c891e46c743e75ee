export { AuthProvider, useAuth, useOptionalAuth } from './AuthProvider';
export type { AuthContextValue, AuthState } from './AuthProvider';
export {
  adoptTokens,
  clearLocalSession,
  currentRecord,
  currentSessionUserKey,
  displayName,
  getGeneration,
  getProductId,
  hasProductScope,
  isSignedIn,
  onTokensChanged,
  onUserChanged,
  pendingShellWrite,
  refresh,
  restore,
  setProductId,
  signIn,
  signOut,
  storedDisplayName,
  storedRecord,
  storeRecord,
  subscribeToShellEvents,
  TEXTS as SESSION_TEXTS,
} from './sessionClient';
export { decodeJwtPayload, userKeyOf } from './tokens';
export type { SessionView, SessionWriteGuard, TokenRecord } from './tokens';
