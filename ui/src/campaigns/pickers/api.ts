// Reads behind the creation pickers: the shop's catalogue, Amazon's standard audiences, SD category
// suggestions and product target suggestions.
import { optionalQuery } from '../../foundation/api/query';
import { jsonBody, request } from '../../foundation/api/request';

export interface CatalogueProduct {
  id: string | number;
  sku: string;
  asin: string;
  title?: string;
  imageUrl?: string;
  selectable: boolean;
  lastSyncAt?: string | null;
}

export interface StandardAudience {
  id: string;
  name: string;
  path: string[];
  description?: string;
}

export interface CategorySuggestion {
  id: string;
  name: string;
  path: string[];
}

export interface TargetSuggestion {
  asin: string;
  themes: string[];
}

export const pickerApi = {
  products: (accountId: string, search: string, page: number) =>
    request<{ items: CatalogueProduct[]; hasMore: boolean }>(
      `/ads/creation-jobs/products${optionalQuery({ accountId, search, page })}`,
    ),
  audiences: (accountId: string, profileId: string, search: string, nextToken: string) =>
    request<{ items: StandardAudience[]; nextToken: string | null }>(
      `/ads/creation-jobs/audiences?${new URLSearchParams({ accountId, profileId, search, nextToken }).toString()}`,
    ),
  categories: (accountId: string, profileId: string, skus: string[]) =>
    request<{ items: CategorySuggestion[] }>('/ads/creation-jobs/category-recommendations', {
      method: 'POST',
      body: jsonBody({ accountId, profileId, skus }),
    }),
  targets: (body: {
    accountId: string;
    profileId: string;
    skus: string[];
    cursor: string;
    campaignType: 'sp' | 'sb' | 'sd';
    asins: string[];
  }) =>
    request<{ items: TargetSuggestion[]; nextCursor: string | null }>('/ads/creation-jobs/product-recommendations', {
      method: 'POST',
      body: jsonBody(body),
    }),
};

/** Only https images are shown (http could be read by anyone on the way). */
export const safeImage = (url: string | undefined): string | undefined =>
  url && url.startsWith('https://') ? url : undefined;
