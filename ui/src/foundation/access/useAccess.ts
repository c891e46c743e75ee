import { useEffect, useMemo, useState } from 'react';
import {
  currentRecord,
  isSignedIn,
  onTokensChanged,
  storedRecord,
} from '../../identity/session/sessionClient';
import { buildAccessRights, NO_RIGHTS, scopesOf, type AccessRights } from './rights';

/** Rights of whoever is signed in now (empty when nobody is). */
export function currentAccessRights(): AccessRights {
  if (!isSignedIn()) return NO_RIGHTS;
  return buildAccessRights(scopesOf(currentRecord() ?? storedRecord()));
}

/** Non-reactive `hasAny` for the navigation filter. */
export function hasAnyScope(...scopes: string[]): boolean {
  return currentAccessRights().hasAny(...scopes);
}

/** The access rights record; re-renders when the tokens change. */
export function useAccess(): AccessRights {
  const [version, setVersion] = useState(0);
  useEffect(() => onTokensChanged(() => setVersion((v) => v + 1)), []);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => currentAccessRights(), [version]);
}
