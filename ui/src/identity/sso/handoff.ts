// The launcher handoff: a sibling launcher passes its signed-in user as a one-time ticket.
// Every failure is silent; the user simply stays where they were.
import { authEndpoints, type TokenAnswer } from '../../foundation/api/catalogue/auth';
import { call } from '../../foundation/api/endpoint';
import {
  bumpGeneration,
  getGeneration,
  getProductId,
  guardRead,
  hasProductScope,
  shellWrite,
  storeRecord,
} from '../session/sessionClient';
import { userKeyOf, type TokenRecord } from '../session/tokens';

/** Builds the record of a handoff answer, or null when it is unusable. */
export function recordFromHandoff(answer: TokenAnswer, now = Date.now()): TokenRecord | null {
  const expiresAt =
    typeof answer.expires_at === 'number'
      ? answer.expires_at
      : typeof answer.expires_in === 'number'
        ? now + answer.expires_in * 1000
        : NaN;
  if (!answer.access_token || !answer.refresh_token || !answer.org_id) return null;
  if (!Number.isFinite(expiresAt) || expiresAt <= now) return null;
  return {
    accessToken: answer.access_token,
    refreshToken: answer.refresh_token,
    idToken: answer.id_token || '',
    expiresAt,
    orgId: answer.org_id,
    scopes: Array.isArray(answer.scopes) ? answer.scopes : [],
  };
}

/** True when the ticket signed the user in. */
export async function handoffExchange(ticket: string): Promise<boolean> {
  try {
    const started = bumpGeneration();
    // Strict: after an explicit sign-out (logged-out view) no handoff signs in.
    const guard = await guardRead(true);
    if (getGeneration() !== started) return false;
    const answer = await call(authEndpoints.launcherHandoff, {
      body: { ticket, productId: getProductId() },
    });
    if (getGeneration() !== started) return false;
    const record = recordFromHandoff(answer);
    if (!record || !hasProductScope(record.scopes)) return false;
    // Another user or organisation signed in through the shell keeps the session.
    if (guard?.userKey && guard.userKey !== userKeyOf(record)) return false;
    await shellWrite(record, guard);
    if (getGeneration() !== started) return false;
    storeRecord(record, null, false);
    return true;
  } catch {
    return false;
  }
}
