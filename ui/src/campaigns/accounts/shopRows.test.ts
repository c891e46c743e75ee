import { describe, expect, it } from 'vitest';
import { reportCells } from './reportState';
import { buildShopRows, filterRows, pageOf, siteOf } from './shopRows';

const shop = (id: number, extra: Record<string, string> = {}) => ({
  id: String(id),
  shopName: `Shop ${id}`,
  sellerId: `S${id}`,
  marketplace: 'A1PA6795UKMFR9',
  region: 'de',
  ...extra,
});

describe('shop rows', () => {
  it('derives connection and site', () => {
    const rows = buildShopRows(
      [shop(1), shop(2, { marketplace: 'ATVPDKIKX0DER', region: 'na' }), shop(3, { marketplace: '', region: '' })],
      [
        { id: 'a', shopId: '1', isActive: true },
        { id: 'b', shopId: '2', isActive: true, authStatus: 'reauth_required' },
      ],
    );
    expect(rows.map((r) => [r.connected, r.site, r.account?.id ?? null])).toEqual([
      [true, 'DE', 'a'],
      [false, 'US', 'b'],
      [false, '—', null],
    ]);
    expect(siteOf({ id: 'x', region: 'eu' })).toBe('EU');
  });

  it('searches name, seller id and site, and filters by tab', () => {
    const rows = buildShopRows(
      [shop(1), shop(2, { marketplace: 'ATVPDKIKX0DER' }), shop(3, { shopName: 'Museum Store' })],
      [{ id: 'a', shopId: '2', isActive: true, authStatus: 'active' }],
    );
    expect(filterRows(rows, 'all', ' US ').map((r) => r.shop.id)).toEqual(['2', '3']);
    expect(filterRows(rows, 'all', 's1').map((r) => r.shop.id)).toEqual(['1']);
    expect(filterRows(rows, 'connected', '').map((r) => r.shop.id)).toEqual(['2']);
    expect(filterRows(rows, 'pending', 'us').map((r) => r.shop.id)).toEqual(['3']);
  });

  it('pages 20 rows at a time and shows the last page when beyond it', () => {
    const many = Array.from({ length: 41 }, (_, i) => i);
    expect(pageOf(many, 1).pages).toBe(3);
    expect(pageOf(many, 3).rows).toEqual([40]);
    expect(pageOf(many.slice(0, 5), 3)).toEqual({ rows: [0, 1, 2, 3, 4], page: 1, pages: 1 });
    expect(pageOf([], 2)).toEqual({ rows: [], page: 1, pages: 1 });
  });
});

describe('report cells', () => {
  it.each([
    [[], 'noHistory', null],
    [[{ status: 'completed', updatedAt: 5 }, { status: 'delayed', updatedAt: '2024-05-01T00:00:00Z' }], 'pending', 5],
    [[{ status: 'failed', updatedAt: 2e12 }, { status: 'completed', updatedAt: 1e12 }], 'failed', 1e12],
    [[{ status: 'odd', updatedAt: 3 }, { status: 'completed', updatedAt: 'not a date' }], 'unknown', 'not a date'],
  ])('%j → %s', (tasks, status, importedAt) => {
    const c = reportCells(tasks);
    expect(c.status).toBe(status);
    expect(c.importedAt).toBe(importedAt);
  });

  it('flags an unavailable queue from any task', () => {
    expect(reportCells([{ status: 'completed', updatedAt: 1 }, { queueUnavailable: true }]).queueUnavailable).toBe(true);
  });
});
