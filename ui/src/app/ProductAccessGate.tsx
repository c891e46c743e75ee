// Outermost level: restores the session, then lets only users with access to the product in.
// The verdict is kept with the product, user and scopes it was given for, and checked again on
// every token change, on focus and every minute.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { scopesOf } from '../foundation/access/rights';
import {
  currentRecord,
  currentSessionUserKey,
  isSignedIn,
  onTokensChanged,
  restore,
  signOut,
  subscribeToShellEvents,
} from '../identity/session/sessionClient';
import {
  ACCESS_RECHECK_MS,
  ACCESS_TEXTS,
  ACCESS_TIMEOUT_MS,
  checkProductAccess,
} from './productAccess';
import { StatusScreen } from './StatusScreen';

interface Verdict {
  key: string;
  granted: boolean;
  error?: string;
}

function verdictKey(productId: string): string | null {
  if (!isSignedIn()) return null;
  return JSON.stringify([productId, currentSessionUserKey(), scopesOf(currentRecord())]);
}

export function ProductAccessGate({ productId, children }: { productId: string; children: ReactNode }) {
  const [ready, setReady] = useState(false);
  const [, setTokenVersion] = useState(0);
  const [verdict, setVerdict] = useState<Verdict | null>(null);
  const [signOutError, setSignOutError] = useState<string | null>(null);
  const running = useRef<AbortController | null>(null);

  const runCheck = useCallback(() => {
    running.current?.abort();
    running.current = null;
    const key = verdictKey(productId);
    if (!key) return;
    const controller = new AbortController();
    running.current = controller;
    let timedOut = false;
    const timer = window.setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, ACCESS_TIMEOUT_MS);
    checkProductAccess(productId, currentRecord(), controller.signal)
      .then(
        () => ({ key, granted: true }),
        (error: unknown) => {
          if (controller.signal.aborted && !timedOut) return null;
          const text = timedOut
            ? ACCESS_TEXTS.timeout
            : error instanceof Error && error.message
              ? error.message
              : String(error);
          return { key, granted: false, error: text };
        },
      )
      .then((result) => {
        window.clearTimeout(timer);
        if (!result || running.current !== controller) return;
        running.current = null;
        setSignOutError(null);
        setVerdict(result);
      });
  }, [productId]);

  useEffect(() => {
    let live = true;
    restore()
      .catch(() => false)
      .finally(() => {
        if (live) setReady(true);
      });
    const offShell = subscribeToShellEvents();
    const offTokens = onTokensChanged(() => setTokenVersion((v) => v + 1));
    return () => {
      live = false;
      offShell();
      offTokens();
      running.current?.abort();
      running.current = null;
    };
  }, []);

  const signedIn = ready && isSignedIn();
  const key = signedIn ? verdictKey(productId) : null;
  const accessToken = signedIn ? (currentRecord()?.accessToken ?? null) : null;

  // Check on every token change (and when the session becomes ready), on focus, every minute.
  useEffect(() => {
    if (!accessToken) return;
    runCheck();
    const timer = window.setInterval(runCheck, ACCESS_RECHECK_MS);
    window.addEventListener('focus', runCheck);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('focus', runCheck);
    };
  }, [accessToken, key, runCheck]);

  if (ready && !signedIn) return <>{children}</>;
  const current = verdict && verdict.key === key ? verdict : null;
  if (current?.granted) return <>{children}</>;
  if (!current) {
    return (
      <StatusScreen
        heading={ACCESS_TEXTS.checkingHeading}
        text={ACCESS_TEXTS.checkingText}
        testId="access-checking"
      />
    );
  }
  return (
    <StatusScreen
      heading={ACCESS_TEXTS.refusedHeading}
      text={signOutError ?? current.error}
      testId="access-refused"
    >
      <button type="button" className="talvex-status-button" onClick={runCheck}>
        {ACCESS_TEXTS.recheck}
      </button>
      <button
        type="button"
        className="talvex-status-button talvex-status-button--primary"
        onClick={() => {
          signOut('/login').catch((error: unknown) =>
            setSignOutError(error instanceof Error ? error.message : String(error)),
          );
        }}
      >
        {ACCESS_TEXTS.signOut}
      </button>
    </StatusScreen>
  );
}
