// The category and audience rules shared by the creation wizard, the SD dialogs and the pickers.
export interface CategoryRefinements {
  brandId?: string;
  priceMin?: string;
  priceMax?: string;
  ratingMin?: string;
  ratingMax?: string;
}

export interface CategoryTarget extends CategoryRefinements {
  categoryId: string;
  name?: string;
  refinements?: CategoryRefinements;
}

export type AudienceEntry =
  | { event: 'audience'; audienceId: string; audienceName?: string }
  | {
      event: 'views' | 'purchases';
      relation: 'exactProduct' | 'similarProduct' | 'relatedProduct' | 'category';
      lookback: number;
      category?: CategoryTarget;
    };

export const MAX_CATEGORY_TARGETS = 100;
export const VIEW_LOOKBACKS = [7, 14, 30, 60, 90];
export const PURCHASE_LOOKBACKS = [7, 14, 30, 60, 90, 180, 365];

const ID = /^[1-9][0-9]{0,19}$/;
const DECIMAL = /^[0-9]{1,7}(\.[0-9]{1,2})?$/;

const text = (value: unknown): string | undefined =>
  value === undefined || value === null || value === '' ? undefined : String(value).trim();

function boundsOk(low: string | undefined, high: string | undefined, max?: number): boolean {
  for (const value of [low, high]) {
    if (value === undefined) continue;
    if (!DECIMAL.test(value)) return false;
    const n = Number(value);
    if (max === undefined ? n <= 0 : n > max) return false;
  }
  return low === undefined || high === undefined || Number(low) < Number(high);
}

/** One category with its refinements (flat or under `refinements`). */
export function categoryOk(category: CategoryTarget): boolean {
  const r = { ...category, ...(category.refinements ?? {}) };
  if (!ID.test(text(category.categoryId) ?? '')) return false;
  const brand = text(r.brandId);
  if (brand !== undefined && !ID.test(brand)) return false;
  return (
    boundsOk(text(r.priceMin), text(r.priceMax)) && boundsOk(text(r.ratingMin), text(r.ratingMax), 5)
  );
}

/** The category rule: every category valid, and with the extra targets at most 100. */
export function categoriesOk(categories: CategoryTarget[], extraTargets = 0): boolean {
  return categories.length + extraTargets <= MAX_CATEGORY_TARGETS && categories.every(categoryOk);
}

/** The audience rule: 1 to 100 entries, each a known audience or a remarketing condition. */
export function audiencesOk(entries: AudienceEntry[]): boolean {
  if (entries.length < 1 || entries.length > 100) return false;
  return entries.every((entry) => {
    if (entry.event === 'audience') return /^[0-9]{1,64}$/.test(String(entry.audienceId ?? ''));
    const views = entry.event === 'views';
    if (!views && entry.event !== 'purchases') return false;
    if (!(views ? VIEW_LOOKBACKS : PURCHASE_LOOKBACKS).includes(entry.lookback)) return false;
    if (entry.relation === 'category') return !!entry.category && categoryOk(entry.category);
    return entry.relation === 'exactProduct' || entry.relation === (views ? 'similarProduct' : 'relatedProduct');
  });
}
