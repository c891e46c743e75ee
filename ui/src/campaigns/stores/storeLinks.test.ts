import { describe, expect, it } from 'vitest';
import { lookupUrl, productUrl, shortId } from './storeLinks';

describe('store links', () => {
  it.each([
    ['  https://www.amazon.com/stores/page/1  ', 'https://www.amazon.com/stores/page/1'],
    ['http://example.com', 'http://example.com'],
    ['www.amazon.com/stores/page/1', null],
    ['httpfoo', null],
    ['javascript:alert(1)', null],
    ['ftp://example.com/x', null],
  ])('lookup address %j → %j', (text, expected) => {
    expect(lookupUrl(text)).toBe(expected);
  });

  it('links an ASIN to its marketplace', () => {
    expect(productUrl('B0TEST', 'A1PA6795UKMFR9')).toBe('https://www.amazon.de/dp/B0TEST');
    expect(productUrl('B0TEST', null)).toBe('https://www.amazon.com/dp/B0TEST');
  });

  it('shortens long asset ids', () => {
    expect(shortId('a'.repeat(30))).toBe(`${'a'.repeat(16)}…`);
    expect(shortId('short')).toBe('short');
  });
});
