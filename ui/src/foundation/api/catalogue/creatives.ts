// The asset library and SB creatives: local creative records, Amazon's asset library (paged),
// the upload address and registration, SB ads with their creative versions and moderation.
import { call, endpoint } from '../endpoint';
import { optionalQuery } from '../query';

export type CreativeKind = 'image' | 'video' | 'hsa_headline' | 'hsa_video' | 'sd_image';

export interface CreativeRecord {
  id: string;
  amazonCreativeId?: string | null;
  creativeKind: string;
  s3Url?: string | null;
  thumbnailUrl?: string | null;
  widthPx?: number | null;
  heightPx?: number | null;
  durationSeconds?: number | null;
  approvalStatus?: string | null;
  rejectionReason?: string | null;
  updatedAt?: string | null;
}

export interface CreativeChange {
  creativeKind: string;
  s3Url?: string | null;
  thumbnailUrl?: string | null;
  widthPx?: number | null;
  heightPx?: number | null;
  durationSeconds?: number | null;
}

/** An asset as Amazon's library answers it; fields vary, the page reads them loosely. */
export type PlatformAsset = Record<string, unknown>;

export interface AssetPage {
  assets?: PlatformAsset[];
  items?: PlatformAsset[];
  nextToken?: string;
  nextCursor?: string;
}

export interface AssetVersion {
  assetStatus?: string;
  assetIdentifier?: { version?: string };
  failedSpecChecks?: { specProgramName?: string; Program?: string }[];
  specCheckApprovedPrograms?: string[];
  storageLocationUrls?: { defaultUrl?: string };
  url?: string;
  lastUpdatedTime?: string;
}

export interface AssetDetail extends Record<string, unknown> {
  assetId?: string;
  assetVersionList?: AssetVersion[];
}

export interface AssetRegistration {
  accountId: string;
  url: string;
  name: string;
  assetType: 'IMAGE' | 'VIDEO';
  brandEntityId: string;
  assetSubTypeList: string[];
}

export const creativeKeys = {
  records: ['ad-creatives'] as const,
  assets: ['platform-assets'] as const,
  sbAds: (account: string) => ['sb-creative-ads', account] as const,
  sbVersions: (type: string, account: string, adId: string, token: string | null) =>
    ['sb-creatives-amazon', type, account, adId, token] as const,
  moderations: (account: string, adId: string, token: string | null) =>
    ['sb-moderations', account, adId, token] as const,
};

export const creativeEndpoints = {
  records: endpoint<CreativeRecord[]>()('GET', '/ads/creatives'),
  updateRecord: endpoint<CreativeRecord, CreativeChange>()('PATCH', '/ads/creatives/{id}'),
  deleteRecord: endpoint<void>()('DELETE', '/ads/creatives/{id}'),
  assets: endpoint<AssetPage | PlatformAsset[]>()('GET', '/ads/creatives/assets'),
  asset: endpoint<AssetDetail>()('GET', '/ads/creatives/assets/{assetId}'),
  uploadUrl: endpoint<{ uploadUrl?: string; url?: string }>()('GET', '/ads/creatives/media/upload-url'),
  register: endpoint<{ assetId?: string; versionId?: string; status?: string }, AssetRegistration>()(
    'POST',
    '/ads/creatives/assets/register',
  ),
  sbAds: endpoint<{ adId: string; name?: string }[]>()('GET', '/ads/creatives/sb-ads'),
  sbVersions: endpoint<unknown, SbListRequest>()('POST', '/ads/creatives/list-amazon'),
  moderations: endpoint<unknown>()('GET', '/ads/creatives/moderations'),
  createBrandVideo: endpoint<unknown, Record<string, unknown>>()('POST', '/ads/creatives/brand-video'),
  createProductCollection: endpoint<unknown, Record<string, unknown>>()('POST', '/ads/creatives/product-collection'),
  createStoreSpotlight: endpoint<unknown, Record<string, unknown>>()('POST', '/ads/creatives/store-spotlight'),
  createVideo: endpoint<unknown, Record<string, unknown>>()('POST', '/ads/creatives/video'),
};

export interface SbListRequest {
  accountId: string;
  adId: string;
  creativeTypeFilter: { include: string[] };
  maxResults: number;
  nextToken?: string;
}

export type SbCreateKind = 'brandVideo' | 'productCollection' | 'storeSpotlight' | 'video';

const e = creativeEndpoints;

export const creativesApi = {
  records: (accountId: string) => call(e.records, { query: optionalQuery([['accountId', accountId]]) }),
  updateRecord: (id: string, body: CreativeChange) => call(e.updateRecord, { params: { id }, body }),
  deleteRecord: (id: string) => call(e.deleteRecord, { params: { id } }),
  assets: (accountId: string, cursor: string | null) =>
    call(e.assets, {
      query: optionalQuery([
        ['accountId', accountId],
        ['pageSize', '100'],
        ['cursor', cursor],
      ]),
    }),
  asset: (assetId: string, accountId: string) =>
    call(e.asset, { params: { assetId }, query: optionalQuery([['accountId', accountId]]) }),
  uploadUrl: (accountId: string, filename: string, contentType: string, signal?: AbortSignal) =>
    call(e.uploadUrl, {
      query: optionalQuery([
        ['accountId', accountId],
        ['filename', filename],
        ['contentType', contentType],
      ]),
      signal,
    }),
  register: (body: AssetRegistration, signal?: AbortSignal) => call(e.register, { body, signal }),
  sbAds: (accountId: string) => call(e.sbAds, { query: optionalQuery([['accountId', accountId]]) }),
  sbVersions: (accountId: string, adId: string, type: string, token: string | null) =>
    call(e.sbVersions, {
      body: {
        accountId,
        adId,
        creativeTypeFilter: { include: [type] },
        maxResults: 100,
        ...(token ? { nextToken: token } : {}),
      },
    }),
  moderations: (accountId: string, adId: string, token: string | null) =>
    call(e.moderations, {
      query: optionalQuery([
        ['accountId', accountId],
        ['adId', adId],
        ['nextToken', token],
      ]),
    }),
  createSb: (kind: SbCreateKind, body: Record<string, unknown>) => {
    const ep = {
      brandVideo: e.createBrandVideo,
      productCollection: e.createProductCollection,
      storeSpotlight: e.createStoreSpotlight,
      video: e.createVideo,
    }[kind];
    return call(ep, { body });
  },
};
