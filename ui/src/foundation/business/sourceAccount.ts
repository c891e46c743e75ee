// Maps the store and marketplace of a business entry to exactly one usable ad account.

export const SOURCE_TEXTS = {
  noShop: '来源缺少店铺，无法映射广告账号。',
  none: '来源店铺/站点没有当前用户可访问的有效广告授权。',
  several: '来源对应多个广告账号，请补充明确的站点后重试。',
} as const;

const US_MARKETPLACE = 'ATVPDKIKX0DER';

/** The fields the mapping reads. */
export interface SourceCandidate {
  id: string | number;
  shopId?: unknown;
  isActive?: unknown;
  authStatus?: unknown;
  profileId?: string | number | null;
  marketplaceId?: string | null;
}

export type SourceMapping<A extends SourceCandidate = SourceCandidate> = { account: A } | { error: string };

export function mapSourceAccount<A extends SourceCandidate>(
  query: URLSearchParams,
  accounts: readonly A[],
): SourceMapping<A> {
  const shopId = query.get('shopId');
  if (!shopId) return { error: SOURCE_TEXTS.noShop };
  let marketplace = query.get('marketplaceId') || query.get('marketplace') || '';
  if (marketplace.toUpperCase() === 'US') marketplace = US_MARKETPLACE;
  const candidates = accounts.filter(
    (a) =>
      String(a.shopId ?? '') === shopId &&
      a.isActive === true &&
      a.authStatus === 'active' &&
      a.profileId !== undefined &&
      a.profileId !== null &&
      String(a.profileId) !== '' &&
      (!marketplace || a.marketplaceId === marketplace),
  );
  if (candidates.length === 0) return { error: SOURCE_TEXTS.none };
  if (candidates.length > 1) return { error: SOURCE_TEXTS.several };
  return { account: candidates[0] };
}
