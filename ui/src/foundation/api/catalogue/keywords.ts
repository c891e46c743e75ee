// Keywords. Bulk changes ask for one result item per id and never lose track of an id.
import { call, endpoint } from '../endpoint';
import { keywordBulkFailure, keywordBulkResult, type BulkAnswer, type BulkResult } from './bulk';

export type KeywordBulkAction = 'pause' | 'resume' | 'updateBid';

export interface KeywordBulkBody {
  ids: string[];
  action: KeywordBulkAction;
  payload?: { bid: number };
  returnItems: true;
}

export const keywordKeys = {
  all: ['ads-keywords'] as const,
};

export const keywordEndpoints = {
  bulk: endpoint<BulkAnswer, KeywordBulkBody>()('POST', '/ads/keywords/bulk', {
    invalidates: [keywordKeys.all],
  }),
};

export const keywordsApi = {
  bulk: async (
    ids: string[],
    action: KeywordBulkAction,
    payload?: { bid: number },
  ): Promise<BulkResult> => {
    try {
      const answer = await call(keywordEndpoints.bulk, {
        body: { ids, action, ...(payload ? { payload } : {}), returnItems: true },
      });
      return keywordBulkResult(ids, answer);
    } catch (error) {
      return keywordBulkFailure(ids, error);
    }
  },
};
