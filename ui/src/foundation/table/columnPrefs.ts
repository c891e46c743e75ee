// Hidden-column preferences in local storage under "talvex:colprefs:" and the first element of the
// table's query key. Scope-keyed tables all start with "ads" and so share one set. Mounted tables
// follow changes made by another table in this window (hidden workspace tabs stay mounted) and by
// other windows through the storage event.
import { useCallback, useSyncExternalStore } from 'react';

export const COLPREFS_PREFIX = 'talvex:colprefs:';

export const colPrefsKey = (queryKey: readonly unknown[]) => COLPREFS_PREFIX + String(queryKey[0]);

const EMPTY: readonly string[] = Object.freeze([]);
const cache = new Map<string, { raw: string | null; value: readonly string[] }>();
const listeners = new Map<string, Set<() => void>>();

function readRaw(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The stored hidden keys; an unreadable or malformed value counts as none hidden. */
export function readHidden(key: string): readonly string[] {
  const raw = readRaw(key);
  const hit = cache.get(key);
  if (hit && hit.raw === raw) return hit.value;
  let value: readonly string[] = EMPTY;
  if (raw !== null) {
    try {
      const parsed: unknown = JSON.parse(raw);
      if (Array.isArray(parsed)) value = parsed.filter((k): k is string => typeof k === 'string');
    } catch {
      value = EMPTY;
    }
  }
  cache.set(key, { raw, value });
  return value;
}

function notify(key: string) {
  listeners.get(key)?.forEach((fn) => fn());
}

// Without storage the choice still applies to this window until reload.
const memoryFallback = new Map<string, readonly string[]>();

export function writeHidden(key: string, hidden: readonly string[]) {
  const raw = JSON.stringify([...hidden]);
  try {
    window.localStorage.setItem(key, raw);
    memoryFallback.delete(key);
  } catch {
    memoryFallback.set(key, [...hidden]);
  }
  notify(key);
}

function subscribe(key: string, fn: () => void): () => void {
  let set = listeners.get(key);
  if (!set) listeners.set(key, (set = new Set()));
  set.add(fn);
  const onStorage = (e: StorageEvent) => {
    if (e.key === key || e.key === null) fn();
  };
  window.addEventListener('storage', onStorage);
  return () => {
    set!.delete(fn);
    window.removeEventListener('storage', onStorage);
  };
}

export function useHiddenColumns(
  key: string,
): [readonly string[], (hidden: readonly string[]) => void] {
  const hidden = useSyncExternalStore(
    useCallback((fn) => subscribe(key, fn), [key]),
    () => memoryFallback.get(key) ?? readHidden(key),
  );
  const set = useCallback((next: readonly string[]) => writeHidden(key, next), [key]);
  return [hidden, set];
}
