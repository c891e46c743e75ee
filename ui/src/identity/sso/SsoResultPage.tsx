// The answer of single sign-on: a success note, an error with the way back to the sign-in page,
// or the exchange of its ticket for tokens. Built-in Chinese texts; colours follow the system.
import { useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useOptionalAuth } from '../session/AuthProvider';
import { completeSso } from './ssoExchange';
import { forgetSsoLocation } from './ssoLocation';
import { classifySsoAnswer, inAppPath, SSO_TEXTS } from './ssoTexts';
import './sso.css';

/** Pause between adopting the tokens and leaving the page. */
export const LEAVE_DELAY_MS = 50;

type Shown =
  | { kind: 'processing' }
  | { kind: 'success'; text: string; to: string }
  | { kind: 'error'; text: string; email: string | null };

const origin = () => {
  const { origin: o, protocol, host } = window.location;
  return o && o !== 'null' ? o : `${protocol}//${host}`;
};

export function SsoResultPage() {
  const { search } = useLocation();
  const navigate = useNavigate();
  const auth = useOptionalAuth();
  const sync = auth?.sync;
  const view = useMemo(() => classifySsoAnswer(search), [search]);
  const [failure, setFailure] = useState<{ search: string; text: string } | null>(null);

  const leave = (to: string) => {
    forgetSsoLocation();
    navigate(to, { replace: true });
  };

  useEffect(() => {
    if (view.kind !== 'exchange') return;
    let live = true;
    let timer: number | undefined;
    completeSso(view.ticket).then(
      (outcome) => {
        if (!live) return;
        sync?.();
        const to = outcome.enterpriseId ? '/' : inAppPath(view.returnTo, origin());
        timer = window.setTimeout(() => {
          if (!live) return;
          forgetSsoLocation();
          navigate(to, { replace: true });
        }, LEAVE_DELAY_MS);
      },
      (error: unknown) => {
        if (!live) return;
        const text = error instanceof Error && error.message ? error.message : String(error);
        setFailure({ search, text });
      },
    );
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [view, search, navigate, sync]);

  let shown: Shown;
  if (view.kind === 'success') shown = { kind: 'success', text: view.text, to: inAppPath(view.returnTo, origin()) };
  else if (view.kind === 'error') shown = view;
  else if (failure && failure.search === search) shown = { kind: 'error', text: failure.text, email: null };
  else shown = { kind: 'processing' };

  return (
    <div className="talvex-sso-page" data-testid="sso-result" data-state={shown.kind}>
      <div className="talvex-sso-card">
        {shown.kind === 'processing' && <p className="talvex-sso-text">{SSO_TEXTS.processing}</p>}
        {shown.kind === 'success' && (
          <>
            <p className="talvex-sso-text">{shown.text}</p>
            <button type="button" className="talvex-sso-button" onClick={() => leave(shown.to)}>
              {SSO_TEXTS.back}
            </button>
          </>
        )}
        {shown.kind === 'error' && (
          <>
            <p className="talvex-sso-text talvex-sso-error" role="alert">
              {shown.text}
            </p>
            {shown.email && <p className="talvex-sso-email">{shown.email}</p>}
            <button type="button" className="talvex-sso-button" onClick={() => leave('/login')}>
              {SSO_TEXTS.backToLogin}
            </button>
          </>
        )}
      </div>
    </div>
  );
}

export default SsoResultPage;
