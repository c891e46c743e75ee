// The request core: one function that every call to the server goes through. It adds the bearer
// and organisation headers from the session wired in at start-up, sends cookies, and turns a
// failing status into an ApiError whose message pages show as it is.
import { session } from '../session';
import { API_BASE, normaliseApiBase } from './config';

/** Which session headers go with a call. */
export type Identity =
  /** Bearer and organisation (the default). */
  | 'session'
  /** Only the bearer. */
  | 'bearer'
  /** Nothing: sign-in and the other calls made before a token exists. */
  | 'none';

export interface RequestOptions {
  method?: string;
  /** Extra headers; kept as given (a caller's Authorization or X-Enterprise-Id wins). */
  headers?: HeadersInit;
  /** JSON text, or a multipart form for uploads. */
  body?: BodyInit | null;
  signal?: AbortSignal;
  identity?: Identity;
  /** Cookies go with every call unless a call says otherwise. */
  credentials?: RequestCredentials;
}

/** Failing status (outside 200-299). */
export class ApiError extends Error {
  readonly status: number;
  /** The body parsed as JSON; absent when it is not JSON. */
  declare readonly responseBody?: unknown;

  constructor(message: string, status: number, responseBody?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    if (responseBody !== undefined) this.responseBody = responseBody;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/** The `message` of a failing answer's JSON body, when it has a non-empty one. */
export function serverMessage(error: unknown): string | null {
  if (!isApiError(error)) return null;
  const message = (error.responseBody as { message?: unknown } | null | undefined)?.message;
  return typeof message === 'string' && message ? message : null;
}

type Provider = () => string | null | undefined;

export interface RequestConfig {
  /** The API base ("…/api/v1"); a bare origin gets the prefix. */
  base: string;
  tokenProvider?: Provider;
  organisationProvider?: Provider;
  /** For tests; defaults to the global fetch. */
  fetchImpl?: typeof fetch;
}

export type RequestFn = <T = unknown>(path: string, options?: RequestOptions) => Promise<T>;

const ask = (provider?: Provider): string | null => {
  if (!provider) return null;
  try {
    return provider() || null;
  } catch {
    return null;
  }
};

/** A path below the API base ("/ads/…") as a full address; full addresses are kept. */
export function buildUrl(base: string, path: string): string {
  if (path.startsWith('http')) return path;
  return `${normaliseApiBase(base)}${path}`;
}

// The session endpoints authenticate by their body or cookie; a bearer must never reach them.
const isAuthPath = (path: string) => path.startsWith('/auth/');

export function createRequest(config: RequestConfig): RequestFn {
  return async function request<T>(path: string, options: RequestOptions = {}): Promise<T> {
    const headers = new Headers(options.headers);
    const identity = isAuthPath(path) ? 'none' : (options.identity ?? 'session');
    if (identity !== 'none' && !headers.has('Authorization')) {
      const token = ask(config.tokenProvider);
      if (token) headers.set('Authorization', `Bearer ${token}`);
    }
    if (identity === 'session' && !headers.has('X-Enterprise-Id')) {
      const organisation = ask(config.organisationProvider);
      if (organisation) headers.set('X-Enterprise-Id', organisation);
    }
    const body = options.body ?? undefined;
    // A multipart body gets its content type (with the boundary) from the network layer.
    if (body !== undefined && !(body instanceof FormData) && !headers.has('Content-Type')) {
      headers.set('Content-Type', 'application/json');
    }
    const doFetch = config.fetchImpl ?? fetch;
    const response = await doFetch(buildUrl(config.base, path), {
      method: options.method ?? 'GET',
      headers,
      body,
      credentials: options.credentials ?? 'include',
      ...(options.signal ? { signal: options.signal } : {}),
    });
    if (response.status < 200 || response.status > 299) {
      let text = '';
      try {
        text = await response.text();
      } catch {
        text = '';
      }
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = undefined;
      }
      throw new ApiError(
        `API ${response.status} ${path}: ${text || response.statusText}`,
        response.status,
        parsed,
      );
    }
    if (response.status === 204) return undefined as T;
    return (await response.json()) as T;
  };
}

/** The one configuration that serves the whole UI. */
export const request: RequestFn = createRequest({
  base: API_BASE,
  tokenProvider: () => session().accessToken(),
  organisationProvider: () => session().organisationId(),
});

/** What the notification stream needs: the same base and token, no organisation. */
export const streamConfig = {
  base: API_BASE,
  tokenProvider: () => session().accessToken(),
} as const;

/** JSON body helper, so callers write `jsonBody({...})`. */
export const jsonBody = (value: unknown): string => JSON.stringify(value);
