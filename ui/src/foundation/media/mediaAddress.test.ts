import { describe, expect, it } from 'vitest';
import { isSafeMediaUrl } from './mediaAddress';

describe('isSafeMediaUrl', () => {
  it.each([
    ['https://cdn.example.com/a.png', true],
    ['https://192.0.2.10/a.png', true],
    ['http://127.0.0.1:8787/api/v1/x', true],
    ['http://127.8.9.10/x', true],
    ['http://localhost:8787/x', true],
    ['http://LOCALHOST/x', true],
    ['http://[::1]:8787/x', true],
    ['http://192.0.2.10/x', false],
    ['http://localhost.example.com/x', false],
    ['http://127.0.0.1.example.com/x', false],
    ['http://128.0.0.1/x', false],
    ['https://user:pass@cdn.example.com/a.png', false],
    ['http://user@127.0.0.1/x', false],
    ['ftp://127.0.0.1/x', false],
    ['javascript:alert(1)', false],
    ['data:image/png;base64,AAAA', false],
    ['/relative/path.png', false],
    ['', false],
    [null, false],
  ])('%s → %s', (address, expected) => {
    expect(isSafeMediaUrl(address)).toBe(expected);
  });
});
