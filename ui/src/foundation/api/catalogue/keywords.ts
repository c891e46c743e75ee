// Keywords. Bulk changes ask for one result item per id and never lose track of an id.
import { jsonBody, request } from '../request';
import { keywordBulkFailure, keywordBulkResult, type BulkResult } from './bulk';

export type KeywordBulkAction = 'pause' | 'resume' | 'updateBid';

export const keywordsApi = {
  bulk: async (
    ids: string[],
    action: KeywordBulkAction,
    payload?: { bid: number },
  ): Promise<BulkResult> => {
    try {
      const answer = await request<unknown>('/ads/keywords/bulk', {
        method: 'POST',
        body: jsonBody({ ids, action, ...(payload ? { payload } : {}), returnItems: true }),
      });
      return keywordBulkResult(ids, answer);
    } catch (error) {
      return keywordBulkFailure(ids, error);
    }
  },
};
