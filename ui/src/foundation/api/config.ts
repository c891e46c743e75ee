// Build settings, fixed when the UI is built (vite.config.ts reads them from the environment).

const trimSlashes = (value: string) => value.replace(/\/+$/, '');

/**
 * Default API endpoint: a base URL whose path is "/api/v1". A bare origin is completed with the
 * prefix so that both spellings of the setting work.
 */
export function normaliseApiBase(value: string): string {
  const base = trimSlashes(value.trim());
  try {
    const url = new URL(base);
    return url.pathname === '/' || url.pathname === '' ? `${base}/api/v1` : base;
  } catch {
    return base;
  }
}

/** Scheme and host of the server; every catalogue call appends "/api/v1". */
export const CORE_URL = trimSlashes(__TALVEX_CORE_URL__);

/** The session client's own calls, the product access check and the SSO server. */
export const API_BASE = normaliseApiBase(__API_BASE__);

export const MOCK_AUTH = __MOCK_AUTH__ === 'true';

export const API_PREFIX = '/api/v1';
