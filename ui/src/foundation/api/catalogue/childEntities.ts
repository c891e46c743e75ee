// Campaign children: ad groups, keywords, product targets and product ads (lists, guarded
// creation, edits, archive), the user's unresolved creation attempts and Amazon candidates.
import { call, endpoint } from '../endpoint';
import { optionalQuery, type QueryParams } from '../query';

export type ChildResource = 'ad-groups' | 'keywords' | 'product-targets' | 'product-ads';

export interface ChildRow {
  id: string;
  state?: string;
  campaignId?: string;
  adGroupId?: string | null;
  campaignType?: string;
  level?: string;
  isNegative?: boolean;
  updatedAt?: string;
  [field: string]: unknown;
}

export interface CreationAttempt {
  id: string;
  campaignType: string | null;
  campaignName: string | null;
  groupName: string | null;
  createdAt: string;
  request: Record<string, unknown> & { requestKey: string };
}

export interface AttemptsPage {
  items: CreationAttempt[];
  nextCursor: string | null;
}

export interface CandidatesPage {
  items: { platformId: string; bid: number | null }[];
  nextOffset?: number;
}

export const childKeys = {
  all: ['ads-children'] as const,
  attempts: ['ads-child-attempts'] as const,
};

const invalidates = { invalidates: [childKeys.all, childKeys.attempts] };

export const childEndpoints = {
  listAdGroups: endpoint<ChildRow[]>()('GET', '/ads/ad-groups'),
  listKeywords: endpoint<ChildRow[]>()('GET', '/ads/keywords'),
  listTargets: endpoint<ChildRow[]>()('GET', '/ads/product-targets'),
  listProductAds: endpoint<ChildRow[]>()('GET', '/ads/product-ads'),
  createAdGroup: endpoint<ChildRow, Record<string, unknown>>()('POST', '/ads/ad-groups', invalidates),
  createKeyword: endpoint<ChildRow, Record<string, unknown>>()('POST', '/ads/keywords', invalidates),
  createTarget: endpoint<ChildRow, Record<string, unknown>>()('POST', '/ads/product-targets', invalidates),
  createProductAd: endpoint<ChildRow, Record<string, unknown>>()('POST', '/ads/product-ads', invalidates),
  updateAdGroup: endpoint<ChildRow, Record<string, unknown>>()('PATCH', '/ads/ad-groups/{id}', invalidates),
  updateKeyword: endpoint<ChildRow, Record<string, unknown>>()('PATCH', '/ads/keywords/{id}', invalidates),
  updateTarget: endpoint<ChildRow, Record<string, unknown>>()('PATCH', '/ads/product-targets/{id}', invalidates),
  updateProductAd: endpoint<ChildRow, Record<string, unknown>>()('PATCH', '/ads/product-ads/{id}', invalidates),
  archiveAdGroup: endpoint<void>()('DELETE', '/ads/ad-groups/{id}', invalidates),
  archiveKeyword: endpoint<void>()('DELETE', '/ads/keywords/{id}', invalidates),
  archiveTarget: endpoint<void>()('DELETE', '/ads/product-targets/{id}', invalidates),
  archiveProductAd: endpoint<void>()('DELETE', '/ads/product-ads/{id}', invalidates),
  keywordAttempts: endpoint<AttemptsPage>()('GET', '/ads/keywords/creation-attempts'),
  adGroupAttempts: endpoint<AttemptsPage>()('GET', '/ads/ad-groups/creation-attempts'),
  productAdAttempts: endpoint<AttemptsPage>()('GET', '/ads/product-ads/creation-attempts'),
  targetAttempts: endpoint<AttemptsPage>()('GET', '/ads/product-targets/creation-attempts'),
  audienceAttempts: endpoint<AttemptsPage>()('GET', '/ads/product-target-creation-attempts'),
  candidates: endpoint<CandidatesPage, { requestKey: string; offset: number }>()(
    'POST',
    '/ads/product-targets/creation-candidates',
  ),
};

const byResource = {
  'ad-groups': {
    list: childEndpoints.listAdGroups,
    create: childEndpoints.createAdGroup,
    update: childEndpoints.updateAdGroup,
    archive: childEndpoints.archiveAdGroup,
    attempts: childEndpoints.adGroupAttempts,
  },
  keywords: {
    list: childEndpoints.listKeywords,
    create: childEndpoints.createKeyword,
    update: childEndpoints.updateKeyword,
    archive: childEndpoints.archiveKeyword,
    attempts: childEndpoints.keywordAttempts,
  },
  'product-targets': {
    list: childEndpoints.listTargets,
    create: childEndpoints.createTarget,
    update: childEndpoints.updateTarget,
    archive: childEndpoints.archiveTarget,
    attempts: childEndpoints.targetAttempts,
  },
  'product-ads': {
    list: childEndpoints.listProductAds,
    create: childEndpoints.createProductAd,
    update: childEndpoints.updateProductAd,
    archive: childEndpoints.archiveProductAd,
    attempts: childEndpoints.productAdAttempts,
  },
} as const;

export const childApi = {
  list: (resource: ChildResource, query: QueryParams) =>
    call(byResource[resource].list, { query: optionalQuery(query) }),
  create: (resource: ChildResource, body: Record<string, unknown>) =>
    call(byResource[resource].create, { body }),
  update: (resource: ChildResource, id: string, body: Record<string, unknown>) =>
    call(byResource[resource].update, { params: { id }, body }),
  archive: (resource: ChildResource, id: string) =>
    call(byResource[resource].archive, { params: { id } }),
  attempts: (resource: ChildResource | 'audience', accountId: string, profileId: string, cursor: string) =>
    call(resource === 'audience' ? childEndpoints.audienceAttempts : byResource[resource].attempts, {
      query: `?${new URLSearchParams({ accountId, profileId, cursor }).toString()}`,
    }),
  candidates: (requestKey: string, offset: number) =>
    call(childEndpoints.candidates, { body: { requestKey, offset } }),
};
