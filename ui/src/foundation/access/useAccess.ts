import { useEffect, useMemo, useState } from 'react';
import { session } from '../session';
import { buildAccessRights, type AccessRights } from './rights';

/** Rights of whoever is signed in now (empty when nobody is). */
export function currentAccessRights(): AccessRights {
  return buildAccessRights(session().scopes());
}

/** Non-reactive `hasAny` for the navigation filter. */
export function hasAnyScope(...scopes: string[]): boolean {
  return currentAccessRights().hasAny(...scopes);
}

/** The access rights record; re-renders when the tokens change. */
export function useAccess(): AccessRights {
  const [version, setVersion] = useState(0);
  useEffect(() => session().onChanged(() => setVersion((v) => v + 1)), []);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => currentAccessRights(), [version]);
}
