// The update indicator in the header: asks the release train every 6 hours and, when a newer build
// of this product exists, offers the launcher's upgrade. The verdict lives in the query cache.
import { IconDownload, IconRefresh } from '@tabler/icons-react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { version as uiVersion } from '../../../package.json';
import { callShell } from '../../platform/shell';
import { platformEndpoints, platformKeys } from '../api/catalogue/platform';
import { call } from '../api/endpoint';
import { fixedQuery } from '../api/query';
import { session } from '../session';
import { findComponent, tierFor, upgradeLink, type UpdateState } from './updateCheck';

export const UPDATE_INTERVAL_MS = 6 * 60 * 60 * 1000;
const SPIN_MS = 900;

export interface UpdateIndicatorProps {
  productId: string;
  accent: string;
  /** The program's version; defaults to the shell's, else this UI build's. */
  getOwnVersion?: () => Promise<string | null>;
  intervalMs?: number;
  /** How the launcher link is opened; defaults to navigating the window to it. */
  openLink?: (url: string) => void;
}

async function defaultOwnVersion(): Promise<string | null> {
  try {
    const v = await callShell<unknown>('get_app_version');
    if (typeof v === 'string' && v) return v;
  } catch {
    /* fall back to the UI's own version */
  }
  return uiVersion || null;
}

// The window navigates to the launcher link; the desktop shell hands that scheme to the launcher.
function defaultOpen(url: string) {
  window.location.assign(url);
}

export function UpdateIndicator({
  productId,
  accent,
  getOwnVersion = defaultOwnVersion,
  intervalMs = UPDATE_INTERVAL_MS,
  openLink = defaultOpen,
}: UpdateIndicatorProps) {
  const client = useQueryClient();
  const key = platformKeys.releaseTrain(productId);
  const check = useQuery({
    queryKey: key,
    queryFn: async (): Promise<UpdateState | null> => {
      // Without a token nothing is asked and the indicator keeps what it shows.
      if (!session().accessToken()) return client.getQueryData<UpdateState | null>(key) ?? null;
      const [answer, own] = await Promise.all([
        call(platformEndpoints.releaseTrain, {
          query: fixedQuery([['channel', 'stable']]),
          credentials: 'same-origin',
        }),
        getOwnVersion().catch(() => null),
      ]);
      const component = findComponent(answer, productId);
      if (!component) return client.getQueryData<UpdateState | null>(key) ?? null;
      return { tier: tierFor(component, own), version: String(component.version ?? '') };
    },
    refetchInterval: intervalMs,
    // One question per period; a failure hides the indicator until the next one.
    retry: false,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
    staleTime: intervalMs,
  });
  const state = check.isError ? null : (check.data ?? null);
  const [spinning, setSpinning] = useState(false);

  useEffect(() => {
    if (!spinning) return;
    const t = setTimeout(() => setSpinning(false), SPIN_MS);
    return () => clearTimeout(t);
  }, [spinning]);

  if (!state || state.tier === 'upToDate') return null;
  const forced = state.tier === 'forced';
  const style = forced
    ? { color: '#B42318', background: 'rgba(180,35,24,0.10)', borderColor: 'rgba(180,35,24,0.22)' }
    : {
        color: accent,
        background: `color-mix(in srgb, ${accent} ${(0x16 / 255) * 100}%, transparent)`,
        borderColor: `color-mix(in srgb, ${accent} ${(0x33 / 255) * 100}%, transparent)`,
      };
  return (
    <button
      type="button"
      className="talvex-update"
      data-tier={state.tier}
      style={style}
      title={`升级到 ${state.version}`}
      aria-label={`升级 ${productId} 到 ${state.version}`}
      onClick={() => {
        setSpinning(true);
        openLink(upgradeLink(productId));
      }}
    >
      {spinning ? <IconRefresh size={15} /> : <IconDownload size={15} />}
      <span>{forced ? '升级必需' : '可升级'}</span>
      <span className="talvex-update-version">{state.version}</span>
    </button>
  );
}
