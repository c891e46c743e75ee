// Single sign-on tickets become token records here. A ticket is exchanged at most once per page
// life; later uses (a result delivered twice, a remount) share the first outcome.
import { authEndpoints, type TokenAnswer } from '../../foundation/api/catalogue/auth';
import { call } from '../../foundation/api/endpoint';
import { isApiError, serverMessage } from '../../foundation/api/request';
import { adoptTokens, getProductId, hasProductScope, pendingShellWrite, TEXTS } from '../session/sessionClient';
import type { TokenRecord } from '../session/tokens';

/** An exchange answer whose token and lifetime were checked. */
export type SsoExchangeAnswer = TokenAnswer & { access_token: string; expires_in: number };

const exchanges = new Map<string, Promise<SsoExchangeAnswer>>();
const completions = new Map<string, Promise<SsoOutcome>>();

async function runExchange(ticket: string): Promise<SsoExchangeAnswer> {
  let body: TokenAnswer | null = null;
  try {
    body = await call(authEndpoints.ssoExchange, { body: { ticket, productId: getProductId() } });
  } catch (error) {
    if (isApiError(error)) throw new Error(serverMessage(error) ?? `HTTP ${error.status}`);
    // An answer that is not JSON counts as no answer (checked below).
    if (!(error instanceof SyntaxError)) throw error;
  }
  if (!body || typeof body.access_token !== 'string' || typeof body.expires_in !== 'number') {
    throw new Error('HTTP 200');
  }
  if (!hasProductScope(body.scopes)) throw new Error(TEXTS.productNotAuthorised);
  return { ...body, access_token: body.access_token, expires_in: body.expires_in };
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
