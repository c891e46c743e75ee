import {
  buildSearchIndex,
  filterPositions,
  pageWindow,
  sortPermutation,
  type SortDirection,
} from './rowPipeline';

type R = { id: number; name?: string | null; bid?: unknown };
const rows: R[] = [
  { id: 1, name: 'Bid boost', bid: 2 },
  { id: 2, name: 'alpha', bid: 1 },
  { id: 3, name: null, bid: 2 },
  { id: 4, name: 'BIDDING', bid: 0.5 },
  { id: 5, name: 'alpha', bid: 1 },
  { id: 6, bid: undefined },
];

const shown = (search: string, sort?: [string, SortDirection], keys = ['name']) => {
  const order = sort ? sortPermutation(rows, sort[0], sort[1]) : null;
  return Array.from(filterPositions(buildSearchIndex(rows, keys), rows.length, search, order)).map(
    (i) => rows[i].id,
  );
};

describe('search', () => {
  it.each([
    ['bid', [1, 4]],
    ['BiD', [1, 4]],
    ['   ', [1, 2, 3, 4, 5, 6]],
    ['', [1, 2, 3, 4, 5, 6]],
    ['bid ', [1]], // matched untrimmed
    ['null', []], // absent values never match
    ['zzz', []],
  ])('%j keeps %j', (search, ids) => expect(shown(search)).toEqual(ids));

  it('matches when any search field contains the text, numbers as text', () => {
    expect(shown('0.5', undefined, ['name', 'bid'])).toEqual([4]);
    expect(shown('alp', undefined, ['bid', 'name'])).toEqual([2, 5]);
  });
});

describe('sort', () => {
  it.each<[string, SortDirection, number[]]>([
    // numbers, ties in loaded order both ways; absent as '' (which compares like 0)
    ['bid', 'asc', [6, 4, 2, 5, 1, 3]],
    ['bid', 'desc', [1, 3, 2, 5, 4, 6]],
    // strings by code unit: '' < 'BIDDING' < 'Bid boost' < 'alpha'
    ['name', 'asc', [3, 6, 4, 1, 2, 5]],
    ['name', 'desc', [2, 5, 1, 4, 3, 6]],
  ])('%s %s', (key, dir, ids) => expect(shown('', [key, dir])).toEqual(ids));

  it('filters after sorting exactly as sorting the filtered rows', () => {
    expect(shown('bid', ['bid', 'asc'])).toEqual([4, 1]);
    expect(shown('a', ['name', 'desc'])).toEqual([2, 5]);
  });

  it('sorts pure numbers and pure strings the same as the generic comparison', () => {
    const many = Array.from({ length: 500 }, (_, i) => ({
      id: i,
      n: ((i * 7919) % 97) - 40 + (i % 4) / 8,
      s: ['', 'a', 'ab', 'B', 'é', 'a b'][i % 6] + ((i * 31) % 53 || ''),
    }));
    for (const key of ['n', 's'])
      for (const dir of ['asc', 'desc'] as const) {
        const expected = many
          .map((r, i) => ({ v: (r as Record<string, unknown>)[key] as never, i }))
          .sort(
            (a, b) => (dir === 'asc' ? 1 : -1) * (a.v < b.v ? -1 : a.v > b.v ? 1 : 0) || a.i - b.i,
          )
          .map((x) => x.i);
        expect(Array.from(sortPermutation(many, key, dir))).toEqual(expected);
      }
  });
});

describe('paging', () => {
  it.each([
    [120, 1, 50, { page: 1, pageCount: 3, start: 0, end: 50 }],
    [120, 3, 50, { page: 3, pageCount: 3, start: 100, end: 120 }],
    [20, 3, 50, { page: 1, pageCount: 1, start: 0, end: 20 }], // clamped after a refetch
    [0, 1, 50, { page: 1, pageCount: 1, start: 0, end: 0 }],
    [7, 2, undefined, { page: 1, pageCount: 1, start: 0, end: 7 }],
  ])('%i rows, page %i, size %s', (total, page, size, want) =>
    expect(pageWindow(total, page, size)).toEqual(want),
  );
});
