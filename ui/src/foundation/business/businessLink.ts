// Business entry links ("talvex-ads://business?view=…") from sibling programs. One parser serves
// both halves of the opener; any failure discards the link silently.

export const BUSINESS_VIEWS = ['overview', 'reports', 'accounts'] as const;
export type BusinessView = (typeof BUSINESS_VIEWS)[number];

/** Carried into the destination in this order, when present and not empty. */
export const BUSINESS_PARAMS = [
  'shopId',
  'marketplace',
  'marketplaceId',
  'asin',
  'sku',
  'from',
  'to',
  'timezone',
  'dateBasis',
  'currency',
] as const;

export const MAX_PARAM_LENGTH = 256;
export const DESTINATION_KEY = 'ads-business-destination';

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

/** A real calendar date written YYYY-MM-DD. */
export function isCalendarDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (mo < 1 || mo > 12 || d < 1) return false;
  const days = new Date(Date.UTC(y, mo, 0)).getUTCDate();
  return d <= days;
}

export const isBusinessView = (value: string | null): value is BusinessView =>
  value !== null && (BUSINESS_VIEWS as readonly string[]).includes(value);

/** The in-app destination ("/business?view=…") of a link, or null. */
export function parseBusinessLink(link: string): string | null {
  if (typeof link !== 'string' || link.includes('#')) return null;
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== 'talvex-ads:' || url.host !== 'business' || url.pathname !== '') return null;
  if (url.username || url.password || url.port || url.hash) return null;
  const query = url.searchParams;
  const view = query.get('view');
  if (!isBusinessView(view)) return null;
  const out = new URLSearchParams({ view });
  for (const name of BUSINESS_PARAMS) {
    const value = query.get(name);
    if (value === null || value === '') continue;
    if ([...value].length > MAX_PARAM_LENGTH || CONTROL.test(value)) return null;
    if ((name === 'from' || name === 'to') && !isCalendarDate(value)) return null;
    out.append(name, value);
  }
  const from = out.get('from');
  const to = out.get('to');
  if (from && to && from > to) return null;
  return `/business?${out.toString()}`;
}

export function storeDestination(path: string): void {
  try {
    window.sessionStorage.setItem(DESTINATION_KEY, path);
  } catch {
    /* storage unavailable */
  }
}

/** Removes and returns the stored destination. */
export function takeDestination(): string | null {
  try {
    const path = window.sessionStorage.getItem(DESTINATION_KEY);
    if (path !== null) window.sessionStorage.removeItem(DESTINATION_KEY);
    return path;
  } catch {
    return null;
  }
}

export const peekDestination = (): string | null => {
  try {
    return window.sessionStorage.getItem(DESTINATION_KEY);
  } catch {
    return null;
  }
};
