// Where the wizard lives and who may use it.
export const CREATE_SCOPES = [
  'ads:campaign:manage',
  'ads:ad-group:create',
  'ads:ad:create',
  'ads:product-target:create',
] as const;

/** `/campaigns/new` with the current query parameters, without `job`, plus `extra`. */
export function wizardPath(search: string, extra: Record<string, string>): string {
  const params = new URLSearchParams(search);
  params.delete('job');
  params.delete('creationType');
  for (const [k, v] of Object.entries(extra)) params.set(k, v);
  return `/campaigns/new?${params.toString()}`;
}

/** A management page with the current query parameters minus the wizard's own. */
export function pagePath(page: string, search: string): string {
  const params = new URLSearchParams(search);
  params.delete('job');
  params.delete('creationType');
  const q = params.toString();
  return q ? `${page}?${q}` : page;
}
