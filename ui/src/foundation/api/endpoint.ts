// An endpoint declared once, beside its family: method, path template, which session headers it
// sends, its body and answer types, and the query keys a write makes stale. Calls fill the
// template from typed parameters, so what is called is exactly what is declared (and what the
// contract check compares with the endpoint index).
import type { QueryClient, QueryKey } from '@tanstack/react-query';
import { seg } from './query';
import { API_BASE } from './config';
import { buildUrl, jsonBody, request, type Identity, type RequestOptions } from './request';

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

type ParamNames<Path extends string> = Path extends `${string}{${infer Name}}${infer Rest}`
  ? Name | ParamNames<Rest>
  : never;

/** `{ id: … }` for "/notifications/{id}/read"; nothing for a path without parameters. */
export type PathParams<Path extends string> = { [Name in ParamNames<Path>]: string | number };

export interface Endpoint<Path extends string = string, Body = unknown, Answer = unknown> {
  readonly method: Method;
  readonly path: Path;
  readonly identity: Identity;
  /** Keys of cached reads that this write makes stale. */
  readonly invalidates: readonly QueryKey[];
  /** Carries the body and answer types; never set. */
  readonly types?: { body: Body; answer: Answer };
}

export interface EndpointOptions {
  identity?: Identity;
  invalidates?: readonly QueryKey[];
}

/**
 * Declares an endpoint: `endpoint<Answer, Body>()('POST', '/path/{id}', options)`. The two steps
 * let the answer and body types be written out while the path's type is inferred.
 */
export const endpoint =
  <Answer = void, Body = never>() =>
  <Path extends string>(
    method: Method,
    path: Path,
    options: EndpointOptions = {},
  ): Endpoint<Path, Body, Answer> => ({
    method,
    path,
    identity: options.identity ?? 'session',
    invalidates: options.invalidates ?? [],
  });

type ParamsArg<Path extends string> = [ParamNames<Path>] extends [never]
  ? { params?: undefined }
  : { params: PathParams<Path> };
type BodyArg<Body> = [Body] extends [never] ? { body?: undefined } : { body: Body };

export type CallArgs<Path extends string, Body> = ParamsArg<Path> &
  BodyArg<Body> & {
    /** The query string with its "?" (optionalQuery / fixedQuery), in the endpoint's own style. */
    query?: string;
    headers?: HeadersInit;
    signal?: AbortSignal;
    credentials?: RequestCredentials;
  };

/** The path with its parameters filled in (URL-encoded). */
export function fillPath<Path extends string>(path: Path, params?: PathParams<Path>): string {
  return path.replace(/\{(\w+)\}/g, (_, name: string) => {
    const value = (params as Record<string, string | number> | undefined)?.[name];
    if (value === undefined) throw new Error(`${path}: parameter "${name}" is missing`);
    return seg(value);
  });
}

/** The full address of an endpoint, for navigations and event streams. */
export function endpointUrl<Path extends string, Body, Answer>(
  ep: Endpoint<Path, Body, Answer>,
  args: Omit<CallArgs<Path, Body>, 'body' | 'headers' | 'signal' | 'credentials'>,
): string {
  return buildUrl(API_BASE, fillPath(ep.path, args.params) + (args.query ?? ''));
}

/** Calls an endpoint through the request core. */
export function call<Path extends string, Body, Answer>(
  ep: Endpoint<Path, Body, Answer>,
  ...[args]: [ParamNames<Path>] extends [never]
    ? [Body] extends [never]
      ? [args?: CallArgs<Path, Body>]
      : [args: CallArgs<Path, Body>]
    : [args: CallArgs<Path, Body>]
): Promise<Answer> {
  const a = (args ?? {}) as CallArgs<Path, Body>;
  const body = a.body;
  const options: RequestOptions = {
    method: ep.method,
    identity: ep.identity,
    ...(body === undefined ? {} : { body: body instanceof FormData ? body : jsonBody(body) }),
    ...(a.headers ? { headers: a.headers } : {}),
    ...(a.signal ? { signal: a.signal } : {}),
    ...(a.credentials ? { credentials: a.credentials } : {}),
  };
  return request<Answer>(fillPath(ep.path, a.params) + (a.query ?? ''), options);
}

/** Marks stale what a write changed; call after the write settled. */
export function invalidateAfter(client: QueryClient, ep: Endpoint): Promise<void> {
  return Promise.all(ep.invalidates.map((queryKey) => client.invalidateQueries({ queryKey }))).then(
    () => undefined,
  );
}
