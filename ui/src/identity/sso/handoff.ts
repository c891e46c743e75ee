// The launcher handoff: a sibling launcher passes its signed-in user as a one-time ticket.
// Every failure is silent; the user simply stays where they were.
import { API_BASE } from '../../foundation/api/config';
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

interface HandoffAnswer {
  access_token?: string;
  refresh_token?: string;
  id_token?: string;
  expires_at?: number;
  expires_in?: number;
  org_id?: string;
  scopes?: string[];
}

/** Builds the record of a handoff answer, or null when it is unusable. */
export function recordFromHandoff(answer: HandoffAnswer, now = Date.now()): TokenRecord | null {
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
    const res = await fetch(`${API_BASE}/auth/launcher-handoff`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ ticket, productId: getProductId() }),
      credentials: 'include',
    });
    if (!res.ok) return false;
    if (getGeneration() !== started) return false;
    const record = recordFromHandoff((await res.json()) as HandoffAnswer);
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
