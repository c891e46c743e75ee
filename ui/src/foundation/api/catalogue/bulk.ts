// Per-item results of bulk changes (campaigns and keywords).

export type BulkItemStatus = 'succeeded' | 'failed' | 'skipped' | 'unknown';

export interface BulkItem {
  id: string;
  status: BulkItemStatus;
  /** Amazon confirmed the change; "succeeded" without it changed only the local record. */
  platformConfirmed: boolean;
  error?: string;
}

export interface BulkResult {
  updated: number;
  failed: number;
  skipped: number;
  items: BulkItem[];
}

/** What a bulk endpoint answers; older servers leave out `items`. */
export type BulkAnswer = Partial<BulkResult> | null;

export const NO_ITEMS_TEXT = '服务未返回逐条结果，请同步后核对；不要重复提交整批。';
export const UNCONFIRMED_TEXT = '批量结果未确认，请同步后核对';

const unknownItems = (ids: string[], error: string): BulkItem[] =>
  ids.map((id) => ({ id, status: 'unknown', platformConfirmed: false, error }));

/** An answer without `items` becomes one "unknown" item per requested id. */
export function keywordBulkResult(ids: string[], answer: BulkAnswer | undefined): BulkResult {
  const a = answer ?? {};
  if (Array.isArray(a.items)) {
    return {
      updated: typeof a.updated === 'number' ? a.updated : 0,
      failed: typeof a.failed === 'number' ? a.failed : 0,
      skipped: typeof a.skipped === 'number' ? a.skipped : 0,
      items: a.items,
    };
  }
  return {
    updated: typeof a.updated === 'number' ? a.updated : 0,
    failed: ids.length,
    skipped: 0,
    items: unknownItems(ids, NO_ITEMS_TEXT),
  };
}

/** A failed request leaves every item unconfirmed. */
export function keywordBulkFailure(ids: string[], error: unknown): BulkResult {
  const message = error instanceof Error && error.message ? error.message : UNCONFIRMED_TEXT;
  return { updated: 0, failed: ids.length, skipped: 0, items: unknownItems(ids, message) };
}
