// The authorization hook: owns the one attempt of the page, starts it, acts on it, and polls the
// server 2 s after each answer until the request ends. At most one start or action runs at a
// time; answers that arrive after the page was left, or for another request, are dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { accountsApi } from '../../foundation/api/catalogue/accounts';
import { isApiError } from '../../foundation/api/request';
import { errorText } from '../../foundation/notifications/toast';
import { inShell, openExternalUrl } from '../../platform/shell';
import {
  dropAttempt,
  isTerminal,
  isWaiting,
  restoreAttempt,
  saveAttempt,
  sellerLink,
  type Attempt,
  type AttemptMode,
} from './attempt';

export const POLL_INTERVAL_MS = 2000;
export const UNSUPPORTED_SERVER = '生产服务尚未支持统一授权进度，请先更新 Ads 授权接口。';
const ENDING_STATUSES = new Set([400, 403, 404]);

export type AttemptAction = 'retry' | 'copy' | 'open';

export interface AuthorizationApi {
  authorize: (shopId: string) => Promise<{ requestId?: string; expiresAt?: number }>;
  authorizationProgress: (shopId: string, requestId: string) => Promise<Record<string, unknown>>;
  authorizationConsent: (shopId: string, requestId: string) => Promise<{ url?: string }>;
}

export interface AuthorizationOptions {
  orgId: string | null;
  onCompleted: (accountId: string) => void;
  api?: AuthorizationApi;
  /** Hands a link to the desktop shell; outside it, opens a web page in a new tab. */
  openLink?: (url: string) => Promise<void>;
  copyText?: (text: string) => Promise<void>;
}

async function openLinkDefault(url: string): Promise<void> {
  if (inShell()) await openExternalUrl(url);
  // The consent page opens beside the app, which keeps polling; a seller link goes to its handler.
  else if (/^https?:/i.test(url)) window.open(url, '_blank', 'noopener');
  else window.location.assign(url);
}

const copyDefault = (text: string) => navigator.clipboard.writeText(text);

export function useAuthorization({
  orgId,
  onCompleted,
  api = accountsApi as unknown as AuthorizationApi,
  openLink = openLinkDefault,
  copyText = copyDefault,
}: AuthorizationOptions) {
  const [session, setSession] = useState<Attempt | null>(() => restoreAttempt(orgId));
  const [busy, setBusy] = useState(false);
  const [busyShop, setBusyShop] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pollError, setPollError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const running = useRef(false);
  const alive = useRef(true);
  const current = useRef<Attempt | null>(session);
  current.current = session;
  const completed = useRef(onCompleted);
  completed.current = onCompleted;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  /** Runs one start or action; its outcome is dropped once the page is gone. */
  const exclusive = useCallback(async (shopId: string | null, work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setBusyShop(shopId);
    setError(null);
    setCopied(false);
    setPollError(null);
    try {
      await work();
    } catch (e) {
      if (alive.current) setError(errorText(e, String(e)));
    } finally {
      running.current = false;
      if (alive.current) {
        setBusy(false);
        setBusyShop(null);
      }
    }
  }, []);

  const start = useCallback(
    (shopId: string, mode: AttemptMode) =>
      exclusive(shopId, async () => {
        const answer = await api.authorize(shopId);
        if (!alive.current) return;
        if (typeof answer?.requestId !== 'string' || typeof answer?.expiresAt !== 'number')
          throw new Error(UNSUPPORTED_SERVER);
        const next: Attempt = {
          shopId,
          requestId: answer.requestId,
          expiresAt: answer.expiresAt,
          mode,
          status: 'awaiting_seller',
        };
        saveAttempt(orgId, next);
        setSession(next);
        if (mode === 'seller') await openLink(sellerLink(shopId, next.requestId));
      }),
    [api, exclusive, openLink, orgId],
  );

  const action = useCallback(
    (kind: AttemptAction) => {
      const a = current.current;
      if (!a || !isWaiting(a.status)) return Promise.resolve();
      return exclusive(a.shopId, async () => {
        if (kind === 'retry') {
          await openLink(sellerLink(a.shopId, a.requestId));
          return;
        }
        const { url } = await api.authorizationConsent(a.shopId, a.requestId);
        if (!alive.current) return;
        if (typeof url !== 'string' || !url) throw new Error('no consent link');
        if (kind === 'copy') {
          await copyText(url);
          if (alive.current) setCopied(true);
        } else {
          await openLink(url);
        }
      });
    },
    [api, copyText, exclusive, openLink],
  );

  const shopId = session?.shopId;
  const requestId = session?.requestId;
  const ended = isTerminal(session?.status);
  useEffect(() => {
    if (!shopId || !requestId || ended) return;
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const mergeable = (a: Attempt | null) => a !== null && a.requestId === requestId;
    const tick = async () => {
      try {
        const p = await api.authorizationProgress(shopId, requestId);
        if (cancelled) return;
        if (typeof p.requestId === 'string' && p.requestId !== requestId) {
          timer = setTimeout(tick, POLL_INTERVAL_MS);
          return;
        }
        setPollError(null);
        setSession((a) => (mergeable(a) ? ({ ...a, ...p } as Attempt) : a));
        const status = typeof p.status === 'string' ? p.status : undefined;
        if (isTerminal(status)) {
          dropAttempt(orgId);
          if (status === 'completed' && typeof p.accountId === 'string') completed.current(p.accountId);
          return;
        }
      } catch (e) {
        if (cancelled) return;
        const message = errorText(e, String(e));
        setPollError(message);
        if (isApiError(e) && ENDING_STATUSES.has(e.status)) {
          dropAttempt(orgId);
          setSession((a) => (mergeable(a) ? { ...a!, status: 'failed', message } : a));
          return;
        }
      }
      timer = setTimeout(tick, POLL_INTERVAL_MS);
    };
    void tick();
    return () => {
      cancelled = true;
      if (timer) clearTimeout(timer);
    };
  }, [api, ended, orgId, requestId, shopId]);

  return { session, busy, busyShop, error, pollError, copied, start, action };
}
