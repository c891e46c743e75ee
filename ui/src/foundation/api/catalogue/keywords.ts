// Keywords. Bulk changes ask for one result item per id and never lose track of an id.
import { call, endpoint } from '../endpoint';
import { keywordBulkFailure, keywordBulkResult, type BulkAnswer, type BulkResult } from './bulk';
import { reconciledItems, type ReconcileAnswer, type ReconcileBody } from './campaigns';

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
  reconcile: endpoint<ReconcileAnswer, ReconcileBody>()('POST', '/ads/keywords/reconcile', {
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
  /** Reads Amazon's state for unconfirmed keyword changes; never sends a change again. */
  reconcile: async (ids: string[]) =>
    reconciledItems(await call(keywordEndpoints.reconcile, { body: { ids, confirmed: true } })),
};
