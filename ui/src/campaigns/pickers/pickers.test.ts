import { describe, expect, it } from 'vitest';
import { safeImage, type CatalogueProduct } from './api';
import { productChoosable } from './CataloguePicker';
import { keywordDrafts, titleSuggestions } from './keywordDrafts';
import { bulkTargets, sharedBid } from '../workbench/views/entityList/keywordBulk';

const product = (over: Partial<CatalogueProduct>): CatalogueProduct => ({
  id: 1,
  sku: 'SKU-1',
  asin: 'B000000001',
  selectable: true,
  ...over,
});

describe('keyword drafts', () => {
  it('crosses trimmed, de-duplicated lines with the match types', () => {
    expect(keywordDrafts('  red  shoe\n\nRed Shoe\nblue hat ', ['exact', 'phrase'])).toEqual([
      { keywordText: 'red shoe', matchType: 'exact' },
      { keywordText: 'red shoe', matchType: 'phrase' },
      { keywordText: 'blue hat', matchType: 'exact' },
      { keywordText: 'blue hat', matchType: 'phrase' },
    ]);
    expect(keywordDrafts('red shoe', [])).toEqual([]);
  });

  it('suggests short title phrases once, leaving out taken ones', () => {
    expect(titleSuggestions(['Trail Running Shoe, Men', 'trail running socks'], ['trail running'])).toEqual([
      'trail running shoe',
      'trail running socks',
    ]);
  });
});

describe('catalogue choice', () => {
  it.each([
    ['selectable below the maximum', product({}), [], 20, true],
    ['not selectable', product({ selectable: false }), [], 20, false],
    ['maximum reached', product({}), ['A', 'B'], 2, false],
    ['chosen at the maximum can be cleared', product({}), ['SKU-1', 'B'], 2, true],
    ['no SKU in SKU mode', product({ sku: '' }), [], 20, false],
  ])('%s', (_, p, chosen, max, expected) => {
    expect(productChoosable(p, 'sku', chosen, max)).toBe(expected);
  });

  it('shows only https images', () => {
    expect(safeImage('http://img.example/x.jpg')).toBeUndefined();
    expect(safeImage('https://img.example/x.jpg')).toBe('https://img.example/x.jpg');
  });
});

describe('keyword bulk', () => {
  it('leaves archived keywords out and prefills only a shared bid', () => {
    const rows = [
      { id: '1', state: 'enabled', bid: 0.5 },
      { id: '2', state: 'ARCHIVED', bid: 0.5 },
      { id: '3', state: 'paused', bid: 0.5 },
    ];
    expect(bulkTargets(rows).map((r) => r.id)).toEqual(['1', '3']);
    expect(sharedBid(rows)).toBe(0.5);
    expect(sharedBid([...rows, { id: '4', state: 'enabled', bid: 0.7 }])).toBeUndefined();
  });
});
