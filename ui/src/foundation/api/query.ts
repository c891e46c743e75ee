// Query-string styles of the catalogue. Each endpoint keeps its own style; parameters are
// form-encoded in the order the endpoint lists them.

export type QueryValue = string | number | boolean | null | undefined;
export type QueryParams = ReadonlyArray<readonly [string, QueryValue]> | Record<string, QueryValue>;

const entries = (params: QueryParams) =>
  Array.isArray(params) ? (params as ReadonlyArray<readonly [string, QueryValue]>) : Object.entries(params);

const text = (value: QueryValue): string =>
  value === null || value === undefined ? '' : typeof value === 'boolean' ? String(value) : String(value);

/** Optional parameters: only present, non-empty values; no "?" when none remains. */
export function optionalQuery(params: QueryParams): string {
  const search = new URLSearchParams();
  for (const [name, value] of entries(params)) {
    const v = text(value);
    if (v !== '') search.append(name, v);
  }
  const s = search.toString();
  return s ? `?${s}` : '';
}

/** Fixed sets: every parameter is written, an empty value as an empty string ("cursor="). */
export function fixedQuery(params: QueryParams): string {
  const search = new URLSearchParams();
  for (const [name, value] of entries(params)) search.append(name, text(value));
  const s = search.toString();
  return s ? `?${s}` : '';
}

/** A path parameter, URL-encoded. */
export const seg = (value: string | number): string => encodeURIComponent(String(value));
