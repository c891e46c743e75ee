// From loaded rows to shown rows: search, sort, page. Built for lists of 100,000 rows: search runs
// over lower-cased texts computed once per load, sorting runs once per column and direction over
// typed keys and yields a permutation, and the search then walks that permutation, so typing never
// re-sorts and sorting never re-lowercases. A stable sort of the whole list filtered afterwards gives
// exactly the stable sort of the filtered rows.

/** Rows are plain objects with an `id`; fields are read by name. */
export type Row = object;

export const field = (row: Row, key: string): unknown => (row as Record<string, unknown>)[key];
export type SortDirection = 'asc' | 'desc';

export interface SearchIndex {
  /** One array of lower-cased texts per search key; null where the row has no value. */
  texts: (string | null)[][];
}

export function buildSearchIndex(rows: readonly Row[], searchKeys: readonly string[]): SearchIndex {
  const texts = searchKeys.map((key) => {
    const out = new Array<string | null>(rows.length);
    for (let i = 0; i < rows.length; i++) {
      const v = field(rows[i], key);
      out[i] = v === null || v === undefined ? null : String(v).toLowerCase();
    }
    return out;
  });
  return { texts };
}

/** Texts are searched only when the trimmed text is non-empty; the match uses it untrimmed. */
export function isActiveSearch(search: string): boolean {
  return search.trim() !== '';
}

const identity = (n: number) => {
  const out = new Uint32Array(n);
  for (let i = 0; i < n; i++) out[i] = i;
  return out;
};

/** Reverses an ascending order into a descending one that keeps equal keys in loaded order. */
function descendingFrom(asc: Uint32Array, same: (a: number, b: number) => boolean): Uint32Array {
  const n = asc.length;
  const out = new Uint32Array(n);
  for (let j = 0; j < n; j++) out[j] = asc[n - 1 - j];
  for (let start = 0; start < n;) {
    let end = start + 1;
    while (end < n && same(out[start], out[end])) end++;
    for (let l = start, r = end - 1; l < r; l++, r--) {
      const t = out[l];
      out[l] = out[r];
      out[r] = t;
    }
    start = end;
  }
  return out;
}

/** Strings: one comparator sort of positions, ties by position; descending keeps ties in order. */
function stringOrder(strs: readonly string[], direction: SortDirection): Uint32Array {
  const n = strs.length;
  const asc = new Array<number>(n);
  for (let i = 0; i < n; i++) asc[i] = i;
  asc.sort((a, b) => {
    const x = strs[a];
    const y = strs[b];
    return x < y ? -1 : x > y ? 1 : a - b;
  });
  const perm = Uint32Array.from(asc);
  return direction === 'asc' ? perm : descendingFrom(perm, (a, b) => strs[a] === strs[b]);
}

/** Numbers: native sort of the values, ranks by binary search, then a stable counting sort. */
function numberOrder(nums: Float64Array, direction: SortDirection): Uint32Array {
  const n = nums.length;
  const sorted = nums.slice().sort();
  let k = 0;
  for (let j = 0; j < n; j++) if (k === 0 || sorted[k - 1] !== sorted[j]) sorted[k++] = sorted[j];
  const ranks = new Uint32Array(n);
  const counts = new Uint32Array(k + 1);
  for (let i = 0; i < n; i++) {
    const v = nums[i];
    let lo = 0;
    let hi = k - 1;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (sorted[mid] < v) lo = mid + 1;
      else hi = mid;
    }
    const r = direction === 'asc' ? lo : k - 1 - lo;
    ranks[i] = r;
    counts[r + 1]++;
  }
  for (let r = 0; r < k; r++) counts[r + 1] += counts[r];
  const out = new Uint32Array(n);
  for (let i = 0; i < n; i++) out[counts[ranks[i]]++] = i;
  return out;
}

/**
 * Row positions of the full list in sort order: ascending or descending, equal keys in their
 * original order. Absent values sort as empty text; values compare as they are (`<`, `>`).
 */
export function sortPermutation(
  rows: readonly Row[],
  key: string,
  direction: SortDirection,
): Uint32Array {
  const n = rows.length;
  let allNumbers = true;
  let allStrings = true;
  const values = new Array<unknown>(n);
  for (let i = 0; i < n; i++) {
    const raw = field(rows[i], key);
    const v = raw === null || raw === undefined ? '' : raw;
    values[i] = v;
    if (typeof v !== 'number' || Number.isNaN(v)) allNumbers = false;
    if (typeof v !== 'string') allStrings = false;
  }
  if (allNumbers) return numberOrder(Float64Array.from(values as number[]), direction);
  if (allStrings) return stringOrder(values as string[], direction);
  const sign = direction === 'asc' ? 1 : -1;
  const cmp = (x: unknown, y: unknown) =>
    (x as number) < (y as number) ? -1 : (x as number) > (y as number) ? 1 : 0;
  const arr = Array.from(identity(n));
  arr.sort((a, b) => sign * cmp(values[a], values[b]) || a - b);
  return Uint32Array.from(arr);
}

/**
 * Derived data of one loaded list, computed on first use and kept while the list is the same: the
 * lower-cased search texts and one permutation per sort column and direction. `warm` computes them
 * ahead of need, in idle time.
 */
export class RowIndex {
  private search: SearchIndex | null = null;
  private readonly orders = new Map<string, Uint32Array>();

  constructor(
    readonly rows: readonly Row[],
    readonly searchKeys: readonly string[],
  ) {}

  searchIndex(): SearchIndex {
    return (this.search ??= buildSearchIndex(this.rows, this.searchKeys));
  }

  order(key: string, direction: SortDirection): Uint32Array {
    const id = `${direction}\u0000${key}`;
    let perm = this.orders.get(id);
    if (!perm) {
      perm = sortPermutation(this.rows, key, direction);
      this.orders.set(id, perm);
    }
    return perm;
  }

  /** Work items that prepare the search texts and the ascending orders of the given columns. */
  warmups(sortKeys: readonly string[]): (() => void)[] {
    return [() => void this.searchIndex(), ...sortKeys.map((k) => () => void this.order(k, 'asc'))];
  }
}

/**
 * Positions of the rows that pass the search, in the given order (the sort permutation, or none for
 * the loaded order).
 */
export function filterPositions(
  index: SearchIndex,
  rowCount: number,
  search: string,
  order: Uint32Array | null,
): Uint32Array {
  if (!isActiveSearch(search) || index.texts.length === 0) return order ?? identity(rowCount);
  const needle = search.toLowerCase();
  const cols = index.texts;
  const out = new Uint32Array(rowCount);
  let n = 0;
  for (let j = 0; j < rowCount; j++) {
    const i = order ? order[j] : j;
    for (let k = 0; k < cols.length; k++) {
      const t = cols[k][i];
      if (t !== null && t.includes(needle)) {
        out[n++] = i;
        break;
      }
    }
  }
  return out.subarray(0, n);
}

export interface PageInfo {
  page: number;
  pageCount: number;
  start: number;
  end: number;
}

/** Page count rounded up (at least 1); the requested page is clamped to it. */
export function pageWindow(total: number, page: number, pageSize: number | undefined): PageInfo {
  if (!pageSize || pageSize <= 0) return { page: 1, pageCount: 1, start: 0, end: total };
  const pageCount = Math.max(1, Math.ceil(total / pageSize));
  const p = Math.min(Math.max(1, page), pageCount);
  const start = (p - 1) * pageSize;
  return { page: p, pageCount, start, end: Math.min(total, start + pageSize) };
}
