// Single sign-on tickets become token records here. A ticket is exchanged at most once per page
// life; later uses (a result delivered twice, a remount) share the first outcome.
import { API_BASE } from '../../foundation/api/config';
import { adoptTokens, getProductId, hasProductScope, pendingShellWrite, TEXTS } from '../session/sessionClient';
import type { TokenRecord } from '../session/tokens';

export interface SsoExchangeAnswer {
  access_token: string;
  refresh_token?: string;
  id_token?: string;
  expires_in: number;
  org_id?: string;
  scopes?: string[];
  email?: string;
  enterprise_id?: string;
}

const exchanges = new Map<string, Promise<SsoExchangeAnswer>>();
const completions = new Map<string, Promise<SsoOutcome>>();

async function runExchange(ticket: string): Promise<SsoExchangeAnswer> {
  const res = await fetch(`${API_BASE}/auth/sso/exchange`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ ticket, productId: getProductId() }),
    credentials: 'include',
  });
  let body: (Partial<SsoExchangeAnswer> & { message?: unknown }) | null = null;
  try {
    body = (await res.json()) as Partial<SsoExchangeAnswer> & { message?: unknown };
  } catch {
    body = null;
  }
  if (!res.ok) {
    throw new Error(typeof body?.message === 'string' && body.message ? body.message : `HTTP ${res.status}`);
  }
  if (!body || typeof body.access_token !== 'string' || typeof body.expires_in !== 'number') {
    throw new Error(`HTTP ${res.status}`);
  }
  if (!hasProductScope(body.scopes)) throw new Error(TEXTS.productNotAuthorised);
  return body as SsoExchangeAnswer;
}

export function exchangeSsoTicket(ticket: string): Promise<SsoExchangeAnswer> {
  let running = exchanges.get(ticket);
  if (!running) {
    running = runExchange(ticket);
    exchanges.set(ticket, running);
  }
  return running;
}

export function recordFromExchange(answer: SsoExchangeAnswer, now = Date.now()): TokenRecord {
  return {
    accessToken: answer.access_token,
    refreshToken: answer.refresh_token || '',
    idToken: answer.id_token || '',
    expiresAt: now + answer.expires_in * 1000,
    orgId: answer.org_id || '',
    scopes: Array.isArray(answer.scopes) ? answer.scopes : [],
  };
}

export interface SsoOutcome {
  /** The answer named an enterprise: go to the organisation destination ("/"). */
  enterpriseId: string | null;
}

/**
 * Exchange, then adopt the tokens (the shell must store them too). Rejects with the text to show;
 * when the shell refuses the tokens the adoption is undone and its error is raised.
 */
export function completeSso(ticket: string): Promise<SsoOutcome> {
  let running = completions.get(ticket);
  if (!running) {
    running = (async () => {
      const answer = await exchangeSsoTicket(ticket);
      await adoptTokens(recordFromExchange(answer), answer.email ?? '');
      await pendingShellWrite();
      return { enterpriseId: answer.enterprise_id || null };
    })();
    completions.set(ticket, running);
  }
  return running;
}
