// Placements in the order the page shows them, and the report's names for each.
export const PLACEMENTS = ['PLACEMENT_TOP', 'PLACEMENT_REST_OF_SEARCH', 'PLACEMENT_PRODUCT_PAGE'] as const;
export type Placement = (typeof PLACEMENTS)[number];

const REPORT_NAMES: Record<string, Placement> = {
  'Top of Search on-Amazon': 'PLACEMENT_TOP',
  placementTop: 'PLACEMENT_TOP',
  'Other on-Amazon': 'PLACEMENT_REST_OF_SEARCH',
  placementRestOfSearch: 'PLACEMENT_REST_OF_SEARCH',
  'Detail Page on-Amazon': 'PLACEMENT_PRODUCT_PAGE',
  placementProductPage: 'PLACEMENT_PRODUCT_PAGE',
};

/** A report row's dimension as a placement; other names stay as they are. */
export function placementOfReport(dimension: string): string {
  return REPORT_NAMES[dimension] ?? dimension;
}

/** A valid adjustment: the trimmed entry is an integer from 0 to 900. */
export function parseAdjustment(entry: string): number | null {
  const text = entry.trim();
  if (!/^[0-9]{1,3}$/.test(text)) return null;
  const n = Number(text);
  return n <= 900 ? n : null;
}

/**
 * What a failed adjustment means: `unknown` when Amazon may have applied it (no answer, a 5xx or an
 * answer saying `status: "unknown"`), `stale` for a 409 version refusal, else `refused`.
 */
export function adjustmentFailure(status: number | undefined, body: unknown): 'unknown' | 'stale' | 'refused' {
  const said = (body as { status?: unknown } | null | undefined)?.status;
  if (said === 'unknown' || status === undefined || status >= 500) return 'unknown';
  return status === 409 ? 'stale' : 'refused';
}
