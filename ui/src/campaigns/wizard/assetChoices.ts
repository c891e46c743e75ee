// The asset library as the wizard's creative choices read it: assets of one type page by page,
// the video versions Sponsored Display accepts, and the address a preview may load.
import { useInfiniteQuery } from '@tanstack/react-query';
import {
  creativesApi,
  type AssetDetail,
  type AssetVersion,
} from '../../foundation/api/catalogue/creatives';
import { safeMediaUrl } from '../../foundation/media/mediaAddress';
import { pageAssets, pageToken } from '../creatives/assetRows';

export interface AssetOption {
  id: string;
  name: string;
}

const SD_VIDEO_PROGRAMS = ['SPONSORED_DISPLAY_LANDSCAPE_VIDEO', 'SPONSORED_DISPLAY_VIDEO'];

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

/** The assets of `type` on the loaded pages, by name (else id). */
export function assetOptions(pages: readonly unknown[], type: 'IMAGE' | 'VIDEO'): AssetOption[] {
  return pages.flatMap((page) =>
    pageAssets(page).flatMap((a) => {
      const id = text(a.assetId) ?? text(a.id);
      const kind = (text(a.assetType) ?? text(a.type) ?? 'IMAGE').toUpperCase();
      return id && kind === type ? [{ id, name: text(a.name) ?? id }] : [];
    }),
  );
}

export const versionId = (v: AssetVersion) => v.assetIdentifier?.version ?? '';

/** Versions usable as an SD video: active, identified, and approved for an SD video program
 *  that no failed check names. */
export function displayVideoVersions(asset: AssetDetail | undefined): AssetVersion[] {
  return (asset?.assetVersionList ?? []).filter((v) => {
    if (v.assetStatus !== 'ACTIVE' || !versionId(v)) return false;
    const failed = new Set((v.failedSpecChecks ?? []).map((f) => f.specProgramName ?? f.Program));
    return (v.specCheckApprovedPrograms ?? []).some(
      (p) => SD_VIDEO_PROGRAMS.includes(p) && !failed.has(p),
    );
  });
}

/** The newest active version's address (of `version` when given), when the UI may load it. */
export function previewAddress(asset: AssetDetail | undefined, version?: string): string | null {
  const active = (asset?.assetVersionList ?? []).filter(
    (v) => v.assetStatus === 'ACTIVE' && (!version || versionId(v) === version),
  );
  const newest = [...active].sort(
    (a, b) => Date.parse(b.lastUpdatedTime ?? '') - Date.parse(a.lastUpdatedTime ?? ''),
  )[0];
  const address = newest ? (newest.storageLocationUrls?.defaultUrl ?? newest.url) : undefined;
  return safeMediaUrl(address)?.href ?? null;
}

/** The next page token, unless absent or one already used. */
export function nextAssetToken(last: unknown, pages: readonly unknown[]): string | undefined {
  const token = pageToken(last);
  if (!token) return undefined;
  return pages.slice(0, -1).map(pageToken).includes(token) ? undefined : token;
}

/** The account's library, paged; `key` names the cache of one choice's type. */
export function useAssetPages(
  key: 'creation-display-videos' | 'creation-images',
  accountId: string,
  enabled = true,
) {
  return useInfiniteQuery({
    queryKey: [key, accountId],
    enabled: enabled && !!accountId,
    initialPageParam: null as string | null,
    queryFn: ({ pageParam }) => creativesApi.assets(accountId, pageParam),
    getNextPageParam: (last, pages) => nextAssetToken(last, pages),
  });
}
