// The update indicator's rules: read the release train, compare versions, pick a tier.
import type { ReleaseComponent, ReleaseTrain } from '../api/catalogue/platform';

export type { ReleaseComponent };

export type UpdateTier = 'upToDate' | 'forced' | 'recommended' | 'optional';

export interface UpdateState {
  tier: UpdateTier;
  version: string;
}

/** Leading characters up to the first digit dropped, cut at "+" or "-", first three parts as numbers. */
export function parseVersion(text: string | null | undefined): [number, number, number] {
  const s = String(text ?? '');
  const start = s.search(/\d/);
  const core = start < 0 ? '' : s.slice(start).split(/[+-]/)[0];
  const parts = core.split('.');
  const num = (i: number) => {
    const n = Number.parseInt(parts[i] ?? '', 10);
    return Number.isFinite(n) ? n : 0;
  };
  return [num(0), num(1), num(2)];
}

export function compareVersions(
  a: string | null | undefined,
  b: string | null | undefined,
): number {
  const x = parseVersion(a);
  const y = parseVersion(b);
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

/** The first component of this product that is not a service. */
/** The answer is checked, not trusted: a list of something else finds nothing. */
export function findComponent(answer: ReleaseTrain | unknown, productId: string): ReleaseComponent | null {
  const list = (answer as ReleaseTrain | null)?.components;
  if (!Array.isArray(list)) return null;
  for (const c of list as ReleaseComponent[])
    if (c && c.component === productId && c.componentType !== 'service') return c;
  return null;
}

export function tierFor(component: ReleaseComponent, ownVersion: string | null): UpdateTier {
  const enforcement = component.enforcement;
  if (ownVersion) {
    if (compareVersions(ownVersion, component.version) >= 0) return 'upToDate';
    if (
      (component.minVersion && compareVersions(ownVersion, component.minVersion) < 0) ||
      enforcement === 'forced'
    )
      return 'forced';
    return enforcement === 'recommended' ? 'recommended' : 'optional';
  }
  return enforcement === 'forced' ? 'forced' : 'optional';
}

/** The launcher link that carries out an upgrade of a product. */
export const upgradeLink = (productId: string) =>
  `talvex-launcher://product/${encodeURIComponent(productId)}?action=upgrade`;
