// The library's rows: local creative records and Amazon's assets in one shape, the tab and search
// filter, and what an edit sends.
import type { CreativeChange, CreativeRecord, PlatformAsset } from '../../foundation/api/catalogue/creatives';

export interface LibraryRow {
  id: string;
  amazonCreativeId: string | null;
  creativeKind: string;
  s3Url: string | null;
  thumbnailUrl: string | null;
  widthPx: number | null;
  heightPx: number | null;
  durationSeconds: number | null;
  approvalStatus: string | null;
  rejectionReason: string | null;
  updatedAt: string | null;
  platformAsset: boolean;
  local?: CreativeRecord;
}

const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const num = (v: unknown): number | null => {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
};
const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
const first = <T>(...values: (T | null)[]): T | null => values.find((v) => v !== null) ?? null;

export function localRow(r: CreativeRecord): LibraryRow {
  return {
    id: String(r.id),
    amazonCreativeId: str(r.amazonCreativeId),
    creativeKind: r.creativeKind,
    s3Url: str(r.s3Url),
    thumbnailUrl: str(r.thumbnailUrl),
    widthPx: num(r.widthPx),
    heightPx: num(r.heightPx),
    durationSeconds: num(r.durationSeconds),
    approvalStatus: str(r.approvalStatus),
    rejectionReason: str(r.rejectionReason),
    updatedAt: str(r.updatedAt),
    platformAsset: false,
    local: r,
  };
}

export function platformRow(a: PlatformAsset): LibraryRow {
  const id = first(str(a.assetId), str(a.id)) ?? '';
  const type = first(str(a.assetType), str(a.type)) ?? 'image';
  const meta = obj(a.fileMetadata);
  return {
    id,
    amazonCreativeId: id,
    creativeKind: type.toLowerCase().includes('video') ? 'video' : 'image',
    s3Url: first(str(obj(a.storageLocationUrls).defaultUrl), str(a.url), str(a.assetUrl)),
    thumbnailUrl: str(a.thumbnailUrl),
    widthPx: first(num(meta.width), num(a.width), num(a.widthPx)),
    heightPx: first(num(meta.height), num(a.height), num(a.heightPx)),
    durationSeconds: first(num(meta.duration), num(a.duration), num(a.durationSeconds)),
    approvalStatus: first(str(a.status), str(a.approvalStatus)),
    rejectionReason: null,
    updatedAt: first(str(a.updatedAt), str(a.lastUpdatedTime)),
    platformAsset: true,
  };
}

/** The assets of one page answer: an array, or an object with `assets` or `items`. */
export function pageAssets(page: unknown): PlatformAsset[] {
  if (Array.isArray(page)) return page as PlatformAsset[];
  const p = obj(page);
  if (Array.isArray(p.assets)) return p.assets as PlatformAsset[];
  if (Array.isArray(p.items)) return p.items as PlatformAsset[];
  return [];
}

export function pageToken(page: unknown): string | null {
  const p = obj(page);
  return str(p.nextToken) ?? str(p.nextCursor);
}

export type LibraryTab = 'image' | 'video' | 'list';

export function rowShown(row: LibraryRow, tab: LibraryTab, search: string): boolean {
  const video = row.creativeKind.toLowerCase().includes('video');
  if (tab === 'video' && !video) return false;
  if (tab === 'image' && video) return false;
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  const hay = [row.id, row.amazonCreativeId ?? '', row.creativeKind, row.approvalStatus ?? '']
    .join(' ')
    .toLowerCase();
  return hay.includes(needle);
}

export interface EditForm {
  creativeKind: string;
  s3Url: string;
  thumbnailUrl: string;
  widthPx: string;
  heightPx: string;
  durationSeconds: string;
}

export function editFormOf(r: LibraryRow): EditForm {
  const text = (v: string | number | null) => (v === null ? '' : String(v));
  return {
    creativeKind: r.creativeKind || 'image',
    s3Url: text(r.s3Url),
    thumbnailUrl: text(r.thumbnailUrl),
    widthPx: text(r.widthPx),
    heightPx: text(r.heightPx),
    durationSeconds: text(r.durationSeconds),
  };
}

/** `creativeKind` always, plus only the fields that changed (emptied as null, numbers as numbers). */
export function editChanges(before: EditForm, after: EditForm): CreativeChange {
  const out: CreativeChange = { creativeKind: after.creativeKind };
  for (const key of ['s3Url', 'thumbnailUrl'] as const) {
    if (after[key].trim() !== before[key].trim()) out[key] = after[key].trim() === '' ? null : after[key].trim();
  }
  for (const key of ['widthPx', 'heightPx', 'durationSeconds'] as const) {
    if (after[key].trim() !== before[key].trim()) out[key] = after[key].trim() === '' ? null : Number(after[key]);
  }
  return out;
}
