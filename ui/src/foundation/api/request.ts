// The request core: one function that every catalogue call goes through. It adds the bearer and
// organisation headers from the current token record, sends cookies, and turns a failing status
// into an ApiError whose message pages show as it is.
import { currentRecord } from '../../identity/session/sessionClient';
import { API_PREFIX, CORE_URL } from './config';

export interface RequestOptions {
  method?: string;
  /** Extra headers; kept as given. */
  headers?: HeadersInit;
  /** JSON text, or a multipart form for uploads. */
  body?: BodyInit | null;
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

type Provider = () => string | null | undefined;

export interface RequestConfig {
  /** Scheme and host; a trailing slash is dropped. */
  origin: string;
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

export function buildUrl(origin: string, path: string): string {
  if (path.startsWith('http')) return path;
  return `${origin.replace(/\/+$/, '')}${API_PREFIX}${path}`;
}

export function createRequest(config: RequestConfig): RequestFn {
  return async function request<T>(path: string, options: RequestOptions = {}): Promise<T> {
    const headers = new Headers(options.headers);
    const token = ask(config.tokenProvider);
    if (token) headers.set('Authorization', `Bearer ${token}`);
    const organisation = ask(config.organisationProvider);
    if (organisation) headers.set('X-Enterprise-Id', organisation);
    const body = options.body ?? undefined;
    // A multipart body gets its content type (with the boundary) from the network layer.
    if (body !== undefined && !(body instanceof FormData) && !headers.has('Content-Type')) {
      headers.set('Content-Type', 'application/json');
    }
    const doFetch = config.fetchImpl ?? fetch;
    const response = await doFetch(buildUrl(config.origin, path), {
      method: options.method ?? 'GET',
      headers,
      body,
      credentials: 'include',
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

/** The token of the current record (kept until 30 s after expiry). */
export const currentAccessToken = (): string | null => currentRecord()?.accessToken || null;
export const currentOrganisationId = (): string | null => currentRecord()?.orgId || null;

/** The one configuration that serves the whole UI. */
export const request: RequestFn = createRequest({
  origin: CORE_URL,
  tokenProvider: currentAccessToken,
  organisationProvider: currentOrganisationId,
});

/** Reduced configuration for the notification stream: same origin and token, no organisation. */
export const streamConfig = {
  origin: CORE_URL,
  tokenProvider: currentAccessToken,
} as const;

/** JSON body helper, so callers write `jsonBody({...})`. */
export const jsonBody = (value: unknown): string => JSON.stringify(value);
