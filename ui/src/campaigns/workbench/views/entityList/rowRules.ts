// What each row of the entity lists offers, and the checks of the edit dialog.
export type RowKind = 'group' | 'ad' | 'keyword' | 'target';

export interface RowOffer {
  edit: 'nameAndBid' | 'name' | 'bid' | null;
  toggle: boolean;
  archive: boolean;
  /** A `ui` text shown instead of the buttons. */
  note?: string;
  /** The scopes that allow edit and toggle, and archive. */
  scope: RowScopes;
}

export interface RowScopes {
  manage: string;
  remove: string;
}

// Keywords have no scopes of their own: a campaign's manager edits and archives them.
const SCOPES: Record<RowKind, RowScopes> = {
  group: { manage: 'ads:ad-group:manage', remove: 'ads:ad-group:delete' },
  ad: { manage: 'ads:ad:manage', remove: 'ads:ad:delete' },
  keyword: { manage: 'ads:campaign:manage', remove: 'ads:campaign:manage' },
  target: { manage: 'ads:product-target:manage', remove: 'ads:product-target:delete' },
};

export function rowOffer(
  kind: RowKind,
  adType: 'sp' | 'sb' | 'sd',
  negative: boolean,
  level?: string,
): RowOffer {
  const scope = SCOPES[kind];
  const all = { toggle: true, archive: true, scope };
  switch (kind) {
    case 'group':
      return { ...all, edit: adType === 'sb' ? 'name' : 'nameAndBid' };
    case 'ad':
      return adType === 'sb'
        ? {
            edit: null,
            toggle: false,
            archive: false,
            scope,
            note: 'manage_sponsored_brands_ads_through_creative_management',
          }
        : { ...all, edit: null };
    case 'keyword':
      if (!negative) return { ...all, edit: 'bid' };
      return adType === 'sb' ? { edit: null, toggle: false, archive: true, scope } : { ...all, edit: null };
    case 'target':
      if (!negative) return { ...all, edit: 'bid' };
      if (adType === 'sd' && level === 'campaign')
        return {
          edit: null,
          toggle: false,
          archive: false,
          scope,
          note: 'editing_this_negative_target_type_is_not_currently_supported',
        };
      return { ...all, edit: null };
  }
}

/** A trimmed name of 1 to 256 characters, or null. */
export function validName(text: string): string | null {
  const name = text.trim();
  return name.length >= 1 && [...name].length <= 256 ? name : null;
}

/** A finite bid above 0, or null. The entry is sent as typed; the server refuses bad precision. */
export function validBid(text: string): number | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const n = Number(trimmed);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** What a row is called in its confirmation. */
export function rowName(row: Record<string, unknown>): string {
  for (const key of ['name', 'keywordText', 'targetValue', 'sku', 'asin', 'id']) {
    const v = row[key];
    if (typeof v === 'string' && v) return v;
  }
  return '';
}
