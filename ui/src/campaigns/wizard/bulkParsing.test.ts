import { describe, expect, it } from 'vitest';
import { dedupe, parseAsins, parseKeywords } from './bulkParsing';

const defaults = { match: 'EXACT' as const, bid: '0.50' };
const codes = (r: { issues: { line: number; code: string }[] }) => r.issues.map((i) => `${i.line}:${i.code}`);

describe('keyword lists', () => {
  it('reads columns, applies defaults and finds duplicates by lower-case text and match', () => {
    const r = parseKeywords('shoes\tbroad\t0.75\n\nshoes\nShoes\tBROAD', defaults);
    expect(r.entries).toEqual([
      { line: 1, text: 'shoes', match: 'BROAD', bid: '0.75' },
      { line: 3, text: 'shoes', match: 'EXACT', bid: '0.50' },
      { line: 4, text: 'Shoes', match: 'BROAD', bid: '0.50' },
    ]);
    expect(codes(r)).toEqual(['4:duplicate']);
  });

  it.each([
    ['a\tEXACT\t1\textra', false, 'columns'],
    ['x'.repeat(81), false, 'length'],
    ['bad\u0007text', false, 'length'],
    ['one two three four five six seven eight nine ten eleven', true, 'words'],
    ['shoes\tfuzzy', false, 'match'],
    ['shoes\tEXACT\t0.005', false, 'bid'],
    ['shoes\tEXACT\t0', false, 'bid'],
  ])('%j reports %s', (text, brands, code) => {
    expect(parseKeywords(text, defaults, brands).issues.map((i) => i.code)).toContain(code);
  });

  it('accepts eleven words outside Sponsored Brands', () => {
    expect(parseKeywords('one two three four five six seven eight nine ten eleven', defaults).issues).toEqual([]);
  });
});

describe('ASIN lists', () => {
  it('upper-cases, and reports the 101st entry once as over the limit', () => {
    const lines = Array.from({ length: 101 }, (_, i) => `b0${String(i).padStart(8, '0')}`);
    const r = parseAsins(lines.join('\n'));
    expect(r.entries[0].asin).toBe('B000000000');
    expect(codes(r)).toEqual(['101:limit']);
  });

  it('reports malformed ASINs and repeats', () => {
    expect(codes(parseAsins('B000000001\nshort\nb000000001'))).toEqual(['2:asin', '3:duplicate']);
  });
});

describe('dedupe', () => {
  it('keeps the first of each duplicate group and removes only the later lines', () => {
    const text = 'shoes\nboots\nSHOES\nboots\nsocks';
    const r = parseKeywords(text, defaults);
    expect(dedupe(text, r.issues)).toBe('shoes\nboots\nsocks');
  });
});
