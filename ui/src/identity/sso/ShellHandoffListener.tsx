// Picks up what the shell queued or announces: launcher handoff tickets (exchanged for a session)
// and SSO results (shown by the result page). Renders nothing.
import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { callShell, listenShell, SHELL_COMMANDS, SHELL_EVENTS } from '../../platform/shell';
import { useOptionalAuth } from '../session/AuthProvider';
import { handoffExchange } from './handoff';
import { rememberSsoLocation, SSO_RESULT_PATH } from './ssoLocation';

const strings = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];

export function ShellHandoffListener() {
  const navigate = useNavigate();
  const auth = useOptionalAuth();
  const syncRef = useRef(auth?.sync);
  syncRef.current = auth?.sync;

  useEffect(() => {
    let live = true;

    const handleTicket = async (ticket: string) => {
      if (!ticket) return;
      const ok = await handoffExchange(ticket);
      if (ok && live) {
        syncRef.current?.();
        navigate('/', { replace: true });
      }
    };
    const showSso = (result: string) => {
      if (!live) return;
      const path = result ? `${SSO_RESULT_PATH}?${result}` : SSO_RESULT_PATH;
      rememberSsoLocation(path);
      navigate(path);
    };

    const offHandoff = listenShell(SHELL_EVENTS.launcherHandoff, (payload) => {
      if (typeof payload === 'string') void handleTicket(payload);
    });
    const offSso = listenShell(SHELL_EVENTS.ssoResult, (payload) =>
      showSso(typeof payload === 'string' ? payload : ''),
    );

    void (async () => {
      try {
        for (const ticket of strings(await callShell(SHELL_COMMANDS.takeHandoffs))) {
          if (!live) return;
          await handleTicket(ticket);
        }
      } catch {
        /* outside the shell, or an older one */
      }
      try {
        for (const result of strings(await callShell(SHELL_COMMANDS.takeSsoResults))) {
          if (result) showSso(result);
        }
      } catch {
        /* outside the shell, or an older one */
      }
    })();

    return () => {
      live = false;
      offHandoff();
      offSso();
    };
  }, [navigate]);

  return null;
}
