// The access rights record: the scope strings of the signed-in user. Rights are scopes only
// ("ads:campaign:manage"); no check looks at roles.
import { decodeJwtPayload } from '../../platform/jwt';

/** What the rights are read from: a token record or anything shaped like one. */
export interface ScopedRecord {
  accessToken: string;
  scopes?: string[];
}

export interface AccessRights {
  scopes: ReadonlySet<string>;
  has(scope: string): boolean;
  hasAny(...scopes: string[]): boolean;
}

/** Scopes of a record: its own list, else the access token's `scopes` list or `scope` string. */
export function scopesOf(record: ScopedRecord | null | undefined): string[] {
  if (!record) return [];
  if (Array.isArray(record.scopes)) return record.scopes;
  const payload = decodeJwtPayload(record.accessToken);
  if (!payload) return [];
  if (Array.isArray(payload.scopes)) return payload.scopes.filter((s): s is string => typeof s === 'string');
  if (typeof payload.scope === 'string') return payload.scope.split(/\s+/).filter(Boolean);
  return [];
}

export function buildAccessRights(scopes: Iterable<string>): AccessRights {
  const set = new Set(scopes);
  return {
    scopes: set,
    has: (scope) => set.has(scope),
    hasAny: (...wanted) => wanted.some((s) => set.has(s)),
  };
}

export const NO_RIGHTS: AccessRights = buildAccessRights([]);
