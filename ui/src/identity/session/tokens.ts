// The token record and what is derived from its access token.
import { decodeJwtPayload } from '../../platform/jwt';

export { decodeJwtPayload };

export interface TokenRecord {
  accessToken: string;
  refreshToken: string;
  /** The empty string when the server sent none. */
  idToken: string;
  /** Milliseconds since the Unix epoch. */
  expiresAt: number;
  orgId: string;
  scopes?: string[];
}

/** What the shell's `read_session_credential` answers (null when it has no session). */
export interface SessionView {
  loggedOut: boolean;
  accessToken: string;
  refreshToken: string;
  idToken: string | null;
  expiresAt: number;
  orgId: string | null;
  userKey: string;
  scopes: string[];
  updatedBy: string;
  updatedAt: number;
}

/** What a writer believes the shell's session file holds. */
export interface SessionWriteGuard {
  accessToken: string | null;
  refreshToken: string | null;
  userKey: string | null;
  updatedAt: number | null;
}

export const ALL_NULL_GUARD: SessionWriteGuard = Object.freeze({
  accessToken: null,
  refreshToken: null,
  userKey: null,
  updatedAt: null,
});

/** The token's `sub`, ":" and the organisation id; no tokens, no key. */
export function userKeyOf(
  tokens: { accessToken?: string | null; orgId?: string | null } | null | undefined,
): string | null {
  if (!tokens || !tokens.accessToken) return null;
  const sub = decodeJwtPayload(tokens.accessToken)?.sub;
  return `${typeof sub === 'string' ? sub : ''}:${tokens.orgId ?? ''}`;
}

export function isLoggedOutView(view: unknown): boolean {
  return !!view && typeof view === 'object' && (view as SessionView).loggedOut === true;
}

/** Validates the shape of a stored or received record; anything else counts as none. */
export function asTokenRecord(value: unknown): TokenRecord | null {
  if (!value || typeof value !== 'object') return null;
  const r = value as Partial<TokenRecord>;
  if (typeof r.accessToken !== 'string' || typeof r.expiresAt !== 'number') return null;
  return {
    accessToken: r.accessToken,
    refreshToken: typeof r.refreshToken === 'string' ? r.refreshToken : '',
    idToken: typeof r.idToken === 'string' ? r.idToken : '',
    expiresAt: r.expiresAt,
    orgId: typeof r.orgId === 'string' ? r.orgId : '',
    ...(Array.isArray(r.scopes) ? { scopes: r.scopes.filter((s) => typeof s === 'string') } : {}),
  };
}

/** A JWT-shaped token for the mock sign-in (never sent to a server). */
export function placeholderJwt(payload: Record<string, unknown>): string {
  const enc = (v: unknown) =>
    btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(v))))
      .replace(/\+/g, '-')
      .replace(/\//g, '_')
      .replace(/=+$/, '');
  return `${enc({ alg: 'none', typ: 'JWT' })}.${enc(payload)}.mock`;
}
