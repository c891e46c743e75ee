// Store pages, brands, brand logos and the Store page behind an address; and the account rows'
// report task reads.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface StorePage {
  storeName?: string;
  entityId?: string;
  brandEntityId?: string | null;
  storePageId?: string;
  storePageUrl?: string;
  storePageName?: string;
  profileId?: string;
  accountId?: string;
  state?: string;
  asins?: string[];
}

export interface Brand {
  id?: string;
  brandEntityId?: string;
  brandName?: string;
  brandRegistryName?: string;
  name?: string;
  profileId?: string;
  accountId?: string;
}

export interface BrandAsset {
  assetId?: string;
  id?: string;
  name?: string;
  assetName?: string;
  assetType?: string;
  type?: string;
  url?: string;
  s3Url?: string;
  status?: string;
  [field: string]: unknown;
}

export interface AccountReportTask {
  id?: string;
  status?: string;
  updatedAt?: number | string | null;
  queueUnavailable?: boolean;
}

export const storeKeys = {
  stores: (profileId: string | null, accountId: string | null) => ['ads-stores', profileId, accountId] as const,
  brands: (profileId: string | null, accountId: string | null) => ['ads-brands', profileId, accountId] as const,
  logos: (brandEntityId: string, accountId: string | null) => ['ads-brand-logos', brandEntityId, accountId] as const,
  reportStatus: (accountId: string) => ['ads-account-report-status', accountId] as const,
};

export const storeEndpoints = {
  stores: endpoint<StorePage[]>()('GET', '/ads/stores'),
  brands: endpoint<Brand[]>()('GET', '/ads/brands'),
  logos: endpoint<BrandAsset[]>()('GET', '/ads/creatives/assets/by-brand/{brandEntityId}'),
  asinsByUrl: endpoint<{ asins?: string[]; storePageId?: string }, { url: string; accountId?: string }>()(
    'POST',
    '/ads/stores/asins-by-url',
  ),
  reportTasks: endpoint<AccountReportTask[]>()('GET', '/ads/reports/tasks'),
};

const e = storeEndpoints;

export const storesApi = {
  list: (profileId?: string | null, accountId?: string | null) =>
    call(e.stores, { query: optionalQuery([['profileId', profileId], ['accountId', accountId]]) }),
  brands: (profileId?: string | null, accountId?: string | null) =>
    call(e.brands, { query: optionalQuery([['profileId', profileId], ['accountId', accountId]]) }),
  logos: (brandEntityId: string, accountId?: string | null) =>
    call(e.logos, { params: { brandEntityId }, query: optionalQuery([['accountId', accountId]]) }),
  asinsByUrl: (url: string, accountId?: string | null) =>
    call(e.asinsByUrl, { body: accountId ? { url, accountId } : { url } }),
  reportTasks: (accountId: string) => call(e.reportTasks, { query: optionalQuery([['accountId', accountId]]) }),
};
