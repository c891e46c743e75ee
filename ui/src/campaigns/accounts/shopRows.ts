// Shop rows of the accounts page: one per authorization shop, with its account, connection state
// and site; filtered by tab and search, and paged on the client.
import type { AdAccount, AuthorizationShop } from '../../foundation/api/catalogue/accounts';

export const PAGE_SIZE = 20;
const US_MARKETPLACE = 'ATVPDKIKX0DER';

export interface ShopRow {
  shop: AuthorizationShop;
  account: AdAccount | null;
  connected: boolean;
  site: string;
}

export type ShopFilter = 'all' | 'pending' | 'connected';

export function isConnected(account: AdAccount | null | undefined): boolean {
  if (!account || account.isActive !== true) return false;
  return !account.authStatus || account.authStatus === 'active';
}

export function siteOf(shop: AuthorizationShop): string {
  if (shop.marketplace === US_MARKETPLACE) return 'US';
  return (shop.region || shop.marketplace || '—').toUpperCase();
}

export function buildShopRows(shops: readonly AuthorizationShop[], accounts: readonly AdAccount[]): ShopRow[] {
  return shops.map((shop) => {
    const account = accounts.find((a) => String(a.shopId ?? '') === shop.id) ?? null;
    return { shop, account, connected: isConnected(account), site: siteOf(shop) };
  });
}

export function filterRows(rows: readonly ShopRow[], filter: ShopFilter, search: string): ShopRow[] {
  const q = search.trim().toLowerCase();
  return rows.filter((r) => {
    if (filter === 'connected' && !r.connected) return false;
    if (filter === 'pending' && r.connected) return false;
    if (!q) return true;
    return [r.shop.shopName ?? '', r.shop.sellerId ?? '', r.site].join(' ').toLowerCase().includes(q);
  });
}

export interface Paged<T> {
  rows: T[];
  page: number;
  pages: number;
}

/** A page beyond the last shows the last; pages count from 1. */
export function pageOf<T>(rows: readonly T[], page: number, size = PAGE_SIZE): Paged<T> {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const current = Math.min(Math.max(1, page), pages);
  return { rows: rows.slice((current - 1) * size, current * size), page: current, pages };
}
