// Where the small signed-out router stands. An SSO answer loaded as the window's address, or one
// delivered by the shell, is kept here until the result page leaves it, so that a rebuild of the
// tree (a change of user while the tokens are adopted) shows the same result page again.
export const SSO_RESULT_PATH = '/sso/result';

let pending: string | null =
  typeof window !== 'undefined' && window.location.pathname === SSO_RESULT_PATH
    ? SSO_RESULT_PATH + window.location.search
    : null;

export const initialSignedOutEntry = (): string => pending ?? '/';

export function rememberSsoLocation(path: string): void {
  pending = path;
}

/** The result page is done; a reload must not show it again. */
export function forgetSsoLocation(): void {
  pending = null;
  try {
    if (window.location.pathname === SSO_RESULT_PATH) window.history.replaceState(null, '', '/');
  } catch {
    /* history may be unavailable */
  }
}
