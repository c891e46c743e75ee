import { beforeEach, describe, expect, it } from 'vitest';
import {
  clearHistory,
  loadSavedPassword,
  readHistory,
  savePassword,
  withoutCompany,
  withRecord,
  writeHistory,
} from './loginHistory';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('login history', () => {
  it('keeps ten companies, most recent first, one entry per company', () => {
    let h = readHistory();
    for (let i = 1; i <= 11; i++) h = withRecord(h, `c${i}`, `u${i}`);
    expect(h.records.map((r) => r.company)).toEqual(
      ['c11', 'c10', 'c9', 'c8', 'c7', 'c6', 'c5', 'c4', 'c3', 'c2'],
    );
    h = withRecord(h, 'c5', 'other');
    expect(h.records).toHaveLength(10);
    expect(h.records[0]).toEqual({ company: 'c5', username: 'other' });
    expect(h.records.filter((r) => r.company === 'c5')).toHaveLength(1);
  });

  it.each(['not json', '{"records":5}', 'null', '[1,2]'])('reads %s as empty', (raw) => {
    localStorage.setItem('talvex_login_history', raw);
    expect(readHistory()).toEqual({ records: [], savedPasswords: {} });
  });

  it('removes a company with every saved password of it', () => {
    const h = {
      records: [
        { company: 'acme', username: 'a' },
        { company: 'acme2', username: 'b' },
      ],
      savedPasswords: { 'acme::a': 'x', 'acme::b': 'y', 'acme2::b': 'z' },
    };
    expect(withoutCompany(h, 'acme')).toEqual({
      records: [{ company: 'acme2', username: 'b' }],
      savedPasswords: { 'acme2::b': 'z' },
    });
  });
});

describe('saved passwords', () => {
  it('round-trips within one session and keeps the ciphertext, not the password', async () => {
    await savePassword('acme', 'alice', '  s3cret ');
    const stored = readHistory().savedPasswords['acme::alice'];
    expect(stored).toBeTruthy();
    expect(localStorage.getItem('talvex_login_history')).not.toContain('s3cret');
    // 12-byte IV + ciphertext of 9 bytes + 16-byte tag.
    expect(atob(stored).length).toBe(12 + 9 + 16);
    expect(await loadSavedPassword('acme', 'alice')).toBe('  s3cret ');
    expect(await loadSavedPassword('acme', 'bob')).toBeNull();
  });

  it('is not offered once the device key is gone (a new session)', async () => {
    await savePassword('acme', 'alice', 'pw');
    sessionStorage.clear();
    expect(await loadSavedPassword('acme', 'alice')).toBeNull();
    // A new key does not open the old value either.
    await savePassword('other', 'x', 'pw2');
    expect(await loadSavedPassword('acme', 'alice')).toBeNull();
    expect(await loadSavedPassword('other', 'x')).toBe('pw2');
  });

  it('clearing the history removes the device key', async () => {
    await savePassword('acme', 'alice', 'pw');
    writeHistory(withRecord(readHistory(), 'acme', 'alice'));
    clearHistory();
    expect(localStorage.getItem('talvex_login_history')).toBeNull();
    expect(sessionStorage.getItem('talvex_enc_key')).toBeNull();
  });
});
