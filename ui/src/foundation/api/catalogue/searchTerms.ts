// Search terms of an account's ads and their harvest into keywords or negatives.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export interface SearchTermRow {
  searchTerm: string;
  campaignId: string | null;
  adGroupId: string | null;
  impressions?: number;
  clicks: number;
  spend: number | null;
  sales?: number | null;
  orders: number | null;
  acos: number | null;
}

export interface SearchTermQuery {
  accountId: string;
  campaignId?: string;
  from: string;
  to: string;
  attributionWindow: string;
}

export type HarvestMatchType = 'exact' | 'phrase' | 'broad' | 'negativeExact' | 'negativePhrase';

export interface HarvestBody {
  searchTerm: string;
  campaignId: string;
  adGroupId?: string;
  asNegative: boolean;
  matchType: HarvestMatchType;
  bid?: number;
  campaignType: string;
  /** One per term and batch: a repeat after a lost answer never creates the keyword twice. */
  requestKey: string;
}

export interface HarvestAnswer {
  harvested: boolean;
}

export const searchTermKeys = {
  terms: 'search-terms',
  campaigns: 'search-campaigns',
  destinationGroups: 'search-destination-groups',
};

export const searchTermEndpoints = {
  list: endpoint<SearchTermRow[]>()('GET', '/ads/reports/search-terms'),
  harvest: endpoint<HarvestAnswer, HarvestBody>()('POST', '/ads/keywords/search-term-harvest'),
};

export const searchTermsApi = {
  list: (q: SearchTermQuery, signal?: AbortSignal) =>
    call(searchTermEndpoints.list, {
      query: optionalQuery([
        ['campaignId', q.campaignId],
        ['from', q.from],
        ['to', q.to],
        ['accountId', q.accountId],
        ['attributionWindow', q.attributionWindow],
      ]),
      ...(signal ? { signal } : {}),
    }),
  harvest: (body: HarvestBody, signal?: AbortSignal) =>
    call(searchTermEndpoints.harvest, { body, ...(signal ? { signal } : {}) }),
};
