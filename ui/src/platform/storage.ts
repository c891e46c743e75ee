// Web storage that may be missing or refuse writes (private modes, full quota): every access first
// checks that the storage works and is skipped silently when it does not.

export type StorageKind = 'local' | 'session';

function usable(kind: StorageKind): Storage | null {
  try {
    const storage = kind === 'local' ? window.localStorage : window.sessionStorage;
    storage.setItem('__test__', '1');
    storage.removeItem('__test__');
    return storage;
  } catch {
    return null;
  }
}

export function getItem(kind: StorageKind, key: string): string | null {
  const s = usable(kind);
  if (!s) return null;
  try {
    return s.getItem(key);
  } catch {
    return null;
  }
}

export function setItem(kind: StorageKind, key: string, value: string): void {
  const s = usable(kind);
  if (!s) return;
  try {
    s.setItem(key, value);
  } catch {
    /* skipped */
  }
}

export function removeItem(kind: StorageKind, key: string): void {
  const s = usable(kind);
  if (!s) return;
  try {
    s.removeItem(key);
  } catch {
    /* skipped */
  }
}

/** Sets or removes (null) a key. */
export function putItem(kind: StorageKind, key: string, value: string | null): void {
  if (value === null) removeItem(kind, key);
  else setItem(kind, key, value);
}
