// Pure rules of the campaign detail: cost per click, the edit form, chart points, group figures and
// target counts. Money is summed in cents so that groups add up exactly to what the server sums.
import type { ChartPoint } from '../../foundation/api/catalogue/campaigns';
import type {
  AdGroupRecord,
  AutomationRuleRecord,
  KeywordRecord,
  ProductTargetRecord,
  DetailReportRow,
} from '../../foundation/api/catalogue/campaignResources';
import { MISSING } from '../../foundation/i18n/format';
import { amountOf } from '../shared/money';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** Spend per click, only when spend is known and there were clicks. */
export function costPerClick(spend?: number | null, clicks?: number | null): number | null {
  return finite(spend) && finite(clicks) && clicks > 0 ? spend / clicks : null;
}

/** The edit dialog's body, or null while it cannot be saved. */
export function editBody(
  name: string,
  budgetText: string,
): { campaignName: string; budgetAmount?: number } | null {
  const campaignName = name.trim();
  const budget = budgetText.trim() === '' ? NaN : Number(budgetText);
  if (!campaignName || !(Number.isFinite(budget) && budget > 0)) return null;
  return { campaignName, budgetAmount: budget };
}

/** Chart rows: absent spend counts as 0, absent sales leave a gap. */
export function chartRows(points: readonly ChartPoint[]) {
  return points.map((p) => ({
    date: p.date,
    spend: finite(p.spend) ? p.spend : 0,
    sales: finite(p.sales) ? p.sales : null,
  }));
}

export const REPORT_PAGE = 1000;
export const REPORT_PAGE_LIMIT = 100;

/** Reads a report page by page until a short page; more than 100 full pages is an error. */
export async function readAllPages(
  page: (offset: number) => Promise<DetailReportRow[]>,
): Promise<DetailReportRow[]> {
  const rows: DetailReportRow[] = [];
  for (let n = 0; ; n++) {
    if (n === REPORT_PAGE_LIMIT) throw new Error('Report pagination limit exceeded');
    const got = await page(n * REPORT_PAGE);
    rows.push(...got);
    if (got.length < REPORT_PAGE) return rows;
  }
}

export interface GroupFigures {
  spend: number | null;
  sales: number | null;
  /** spend ÷ sales as a fraction. */
  acos: number | null;
}

/** One figure of a group: null without rows or when any row lacks it. */
function sumOf(rows: readonly DetailReportRow[], key: 'spend' | 'sales'): number | null {
  if (rows.length === 0) return null;
  let cents = 0;
  for (const r of rows) {
    const v = r[key];
    if (!finite(v)) return null;
    cents += Math.round(v * 100);
  }
  return cents / 100;
}

/** Groups report rows by the `dimension` they name (an ad group id or its Amazon id). */
export function indexRows(rows: readonly DetailReportRow[]): Map<string, DetailReportRow[]> {
  const by = new Map<string, DetailReportRow[]>();
  for (const r of rows) {
    if (r.dimension === null || r.dimension === undefined) continue;
    const key = String(r.dimension);
    const list = by.get(key);
    if (list) list.push(r);
    else by.set(key, [r]);
  }
  return by;
}

export function groupFigures(
  group: Pick<AdGroupRecord, 'id' | 'amazonAdGroupId'>,
  byDimension: ReadonlyMap<string, DetailReportRow[]>,
): GroupFigures {
  const own = byDimension.get(String(group.id)) ?? [];
  const amazon =
    group.amazonAdGroupId && String(group.amazonAdGroupId) !== String(group.id)
      ? (byDimension.get(String(group.amazonAdGroupId)) ?? [])
      : [];
  const rows = [...own, ...amazon];
  const spend = sumOf(rows, 'spend');
  const sales = sumOf(rows, 'sales');
  return {
    spend,
    sales,
    acos: spend !== null && sales !== null && sales > 0 ? spend / sales : null,
  };
}

const live = (r: { isNegative?: boolean | null; state?: string | null }) =>
  r.isNegative !== true && String(r.state ?? '').toLowerCase() !== 'archived';

/** Positive, non-archived keywords and targets per ad group. */
export function targetCounts(
  keywords: readonly KeywordRecord[],
  targets: readonly ProductTargetRecord[],
): Map<string, number> {
  const counts = new Map<string, number>();
  for (const r of [...keywords, ...targets]) {
    if (!live(r) || r.adGroupId === null || r.adGroupId === undefined) continue;
    const key = String(r.adGroupId);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return counts;
}

/** Rules that apply to every campaign or name this one. */
export function rulesForCampaign(
  rules: readonly AutomationRuleRecord[],
  campaignId: string,
): AutomationRuleRecord[] {
  return rules.filter((r) => {
    const f = r.scopeFilter ?? {};
    const one = f.campaignId ?? null;
    const many = Array.isArray(f.campaignIds) ? f.campaignIds : null;
    if (one === null && many === null) return true;
    return String(one) === campaignId || (many ?? []).map(String).includes(campaignId);
  });
}

/** A read-only cell: "—" when absent, JSON for objects, text otherwise (booleans by caller). */
export function cellText(value: unknown): string {
  if (value === null || value === undefined || value === '') return MISSING;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

/** Group money: two decimals in the user's language, and the currency code when there is one. */
export function groupMoney(value: number | null, language: string, currency?: string | null) {
  if (value === null) return MISSING;
  const n = new Intl.NumberFormat(language, {
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
  }).format(value);
  return currency ? `${n} ${currency}` : n;
}

export const budgetNumber = amountOf;
