// Build settings, fixed when the UI is built (vite.config.ts reads them from the environment).

const trimSlashes = (value: string) => value.replace(/\/+$/, '');

export const API_PREFIX = '/api/v1';

/**
 * A base URL whose path is "/api/v1". A bare origin is completed with the prefix so that both
 * spellings of the setting work.
 */
export function normaliseApiBase(value: string): string {
  const base = trimSlashes(value.trim());
  try {
    const url = new URL(base);
    return url.pathname === '/' || url.pathname === '' ? `${base}${API_PREFIX}` : base;
  } catch {
    return base;
  }
}

/** The one address of the server: every call, the event stream and the SSO pages. */
export const API_BASE = normaliseApiBase(__API_BASE__);

export const MOCK_AUTH = __MOCK_AUTH__ === 'true';
