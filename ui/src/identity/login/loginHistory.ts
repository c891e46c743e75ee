// Companies and user names used on this device, and passwords kept encrypted with a device key
// that lives only as long as the web view's session storage.
import { getItem, removeItem, setItem } from '../../platform/storage';

export const HISTORY_KEY = 'talvex_login_history';
export const DEVICE_KEY = 'talvex_enc_key';
export const MAX_HISTORY = 10;

export interface HistoryRecord {
  company: string;
  username: string;
}

export interface LoginHistory {
  /** Most recent first, one per company. */
  records: HistoryRecord[];
  /** "company::username" → base64 of IV (12 bytes) followed by the AES-GCM ciphertext. */
  savedPasswords: Record<string, string>;
}

const EMPTY: LoginHistory = { records: [], savedPasswords: {} };

export const passwordKey = (company: string, username: string) => `${company}::${username}`;

/** An unreadable or missing value counts as empty history. */
export function readHistory(): LoginHistory {
  const raw = getItem('local', HISTORY_KEY);
  if (!raw) return { ...EMPTY, records: [], savedPasswords: {} };
  try {
    const value = JSON.parse(raw) as Partial<LoginHistory> | null;
    const records = Array.isArray(value?.records)
      ? value.records.filter(
          (r): r is HistoryRecord =>
            !!r && typeof r.company === 'string' && typeof r.username === 'string',
        )
      : [];
    const saved: Record<string, string> = {};
    if (value?.savedPasswords && typeof value.savedPasswords === 'object') {
      for (const [k, v] of Object.entries(value.savedPasswords)) if (typeof v === 'string') saved[k] = v;
    }
    return { records, savedPasswords: saved };
  } catch {
    return { records: [], savedPasswords: {} };
  }
}

/** Write failures are ignored. */
export function writeHistory(history: LoginHistory): void {
  setItem('local', HISTORY_KEY, JSON.stringify(history));
}

/** Puts the pair in front, dropping any other entry of the same company, keeping ten. */
export function withRecord(history: LoginHistory, company: string, username: string): LoginHistory {
  return {
    ...history,
    records: [{ company, username }, ...history.records.filter((r) => r.company !== company)].slice(
      0,
      MAX_HISTORY,
    ),
  };
}

/** Drops a company's record and every saved password of it. */
export function withoutCompany(history: LoginHistory, company: string): LoginHistory {
  const prefix = `${company}::`;
  return {
    records: history.records.filter((r) => r.company !== company),
    savedPasswords: Object.fromEntries(
      Object.entries(history.savedPasswords).filter(([k]) => !k.startsWith(prefix)),
    ),
  };
}

export function withoutPassword(history: LoginHistory, company: string, username: string): LoginHistory {
  const saved = { ...history.savedPasswords };
  delete saved[passwordKey(company, username)];
  return { ...history, savedPasswords: saved };
}

export const usernameFor = (history: LoginHistory, company: string): string =>
  history.records.find((r) => r.company === company)?.username ?? '';

export function clearHistory(): void {
  removeItem('local', HISTORY_KEY);
  removeItem('session', DEVICE_KEY);
}

// ---- encryption -------------------------------------------------------------------------------

const toBase64 = (bytes: Uint8Array) => {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
};
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

/** The device key from session storage; generated (and stored) when asked to and absent. */
export async function deviceKey(create: boolean): Promise<CryptoKey | null> {
  const stored = getItem('session', DEVICE_KEY);
  if (stored) {
    try {
      return await crypto.subtle.importKey('raw', fromBase64(stored), 'AES-GCM', true, [
        'encrypt',
        'decrypt',
      ]);
    } catch {
      if (!create) return null;
    }
  }
  if (!create) return null;
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, [
    'encrypt',
    'decrypt',
  ]);
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', key));
  setItem('session', DEVICE_KEY, toBase64(raw));
  return key;
}

export async function encryptPassword(password: string, key: CryptoKey): Promise<string> {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const cipher = new Uint8Array(
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(password)),
  );
  const out = new Uint8Array(iv.length + cipher.length);
  out.set(iv);
  out.set(cipher, iv.length);
  return toBase64(out);
}

/** Null when the value cannot be decrypted with this key. */
export async function decryptPassword(value: string, key: CryptoKey): Promise<string | null> {
  try {
    const bytes = fromBase64(value);
    if (bytes.length <= 12) return null;
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: bytes.slice(0, 12) },
      key,
      bytes.slice(12),
    );
    return new TextDecoder().decode(plain);
  } catch {
    return null;
  }
}

/** The saved password of the pair, or null (no key, no value, wrong key). */
export async function loadSavedPassword(company: string, username: string): Promise<string | null> {
  try {
    const value = readHistory().savedPasswords[passwordKey(company, username)];
    if (!value) return null;
    const key = await deviceKey(false);
    return key ? await decryptPassword(value, key) : null;
  } catch {
    return null;
  }
}

export async function savePassword(company: string, username: string, password: string): Promise<void> {
  try {
    const key = await deviceKey(true);
    if (!key) return;
    const value = await encryptPassword(password, key);
    const history = readHistory();
    writeHistory({
      ...history,
      savedPasswords: { ...history.savedPasswords, [passwordKey(company, username)]: value },
    });
  } catch {
    /* cryptography and storage failures are silent */
  }
}
