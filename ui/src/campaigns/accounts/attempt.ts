// The one authorization attempt a page follows: its shape, statuses, the stored copy that
// survives a reload, the links handed to the shell, and the countdown text.

export type AttemptMode = 'seller' | 'manual';

export interface Attempt {
  shopId: string;
  requestId: string;
  expiresAt: number;
  mode: AttemptMode;
  status: string;
  message?: string;
  accountId?: string;
  [field: string]: unknown;
}

export const TERMINAL = new Set(['completed', 'failed', 'expired']);
export const isTerminal = (status: string | undefined): boolean => TERMINAL.has(status ?? '');
/** Waiting for the user: neither ended nor already approved at Amazon. */
export const isWaiting = (status: string | undefined): boolean =>
  !isTerminal(status) && status !== 'processing';

const REQUEST_ID = /^[A-Za-z0-9_-]{43}$/;

export const storageKey = (orgId: string | null | undefined): string =>
  `ads.authorization.${orgId || 'none'}`;

export function saveAttempt(orgId: string | null, a: Attempt): void {
  try {
    const { shopId, requestId, expiresAt, mode } = a;
    sessionStorage.setItem(storageKey(orgId), JSON.stringify({ shopId, requestId, expiresAt, mode }));
  } catch {
    // Storage refused: the attempt still runs in memory.
  }
}

export function dropAttempt(orgId: string | null): void {
  try {
    sessionStorage.removeItem(storageKey(orgId));
  } catch {
    // nothing stored to drop
  }
}

/** The stored attempt when its fields hold; restored as `awaiting_seller`. */
export function restoreAttempt(orgId: string | null): Attempt | null {
  try {
    const raw = sessionStorage.getItem(storageKey(orgId));
    if (!raw) return null;
    const v = JSON.parse(raw) as Record<string, unknown>;
    if (typeof v.shopId !== 'string') return null;
    if (typeof v.requestId !== 'string' || !REQUEST_ID.test(v.requestId)) return null;
    if (typeof v.expiresAt !== 'number' || !Number.isFinite(v.expiresAt)) return null;
    const mode: AttemptMode = v.mode === 'seller' ? 'seller' : 'manual';
    return { shopId: v.shopId, requestId: v.requestId, expiresAt: v.expiresAt, mode, status: 'awaiting_seller' };
  } catch {
    return null;
  }
}

export const sellerLink = (shopId: string, requestId: string): string =>
  `talvex-seller://shops/${encodeURIComponent(shopId)}/authorize?request=${encodeURIComponent(requestId)}&provider=amazon-ads`;

/** Whole seconds left (rounded up, never below 0) as m:ss. */
export function remainingText(expiresAt: number, now: number): string {
  const seconds = Math.max(0, Math.ceil((expiresAt - now) / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

/** Current step of the progress dialog (0–2). */
export function stepOf(status: string): number {
  if (status === 'completed') return 2;
  if (status === 'processing' || status === 'awaiting_consent') return 1;
  return 0;
}

/** The dialog's body text key (the failure message wins when the attempt failed with one). */
export function hintKey(a: Pick<Attempt, 'status' | 'mode'>): string {
  switch (a.status) {
    case 'processing':
      return 'unified.processingHint';
    case 'completed':
      return 'unified.completeHint';
    case 'expired':
      return 'unified.expiredHint';
    case 'failed':
      return 'unified.failedHint';
    case 'launch_failed':
      return 'unified.launchFailedHint';
  }
  if (a.mode === 'manual') return 'unified.manualHint';
  return a.status === 'awaiting_consent' ? 'unified.waitHint' : 'unified.sellerHint';
}
