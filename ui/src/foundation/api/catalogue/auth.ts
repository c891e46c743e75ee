// The session endpoints. They run before a token exists (or to end one), so they never send a
// bearer or organisation: the request core also refuses to add one to any "/auth/" path.
import { endpoint } from '../endpoint';

/** What sign-in, refresh and the exchanges answer; every field is checked before use. */
export interface TokenAnswer {
  access_token?: string;
  refresh_token?: string;
  id_token?: string;
  /** Seconds. */
  expires_in?: number;
  /** Milliseconds since the epoch (launcher handoff). */
  expires_at?: number;
  org_id?: string;
  scopes?: string[];
  /** SSO exchange: the signed-in e-mail and the enterprise chosen. */
  email?: string;
  enterprise_id?: string;
}

export interface SignInBody {
  companyName: string;
  username: string;
  password: string;
  productId: string;
}

export interface RefreshBody {
  organizationId: string;
  refreshToken?: string;
}

/** The refresh token ends the session when the cookie does not reach the server (cross-site). */
export interface SignOutBody {
  refreshToken?: string;
}

export interface TicketBody {
  ticket: string;
  productId: string;
}

const anonymous = { identity: 'none' } as const;

export const authEndpoints = {
  signIn: endpoint<TokenAnswer, SignInBody>()('POST', '/auth/headless-login', anonymous),
  refresh: endpoint<TokenAnswer, RefreshBody>()('POST', '/auth/refresh', anonymous),
  signOut: endpoint<void, SignOutBody>()('POST', '/auth/logout', anonymous),
  ssoEnforced: endpoint<{ enforced?: boolean }>()('GET', '/auth/sso/enforce-status', anonymous),
  /** A page the window navigates to, not a call. */
  ssoAuthorize: endpoint()('GET', '/auth/sso/{provider}/authorize', anonymous),
  ssoExchange: endpoint<TokenAnswer, TicketBody>()('POST', '/auth/sso/exchange', anonymous),
  launcherHandoff: endpoint<TokenAnswer, TicketBody>()('POST', '/auth/launcher-handoff', anonymous),
};
