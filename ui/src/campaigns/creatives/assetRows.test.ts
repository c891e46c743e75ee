import { describe, expect, it } from 'vitest';
import { editChanges, editFormOf, localRow, pageAssets, pageToken, platformRow, rowShown } from './assetRows';
import { fileProblem, registration } from './uploadChecks';

describe('library rows', () => {
  it('reads platform assets through their alternative field names', () => {
    const a = platformRow({
      id: 'A1',
      type: 'VIDEO',
      url: 'https://x/a.mp4',
      width: 1920,
      heightPx: 1080,
      fileMetadata: { duration: 6 },
      approvalStatus: 'PROCESSING',
      lastUpdatedTime: '2024-01-01',
    });
    expect(a).toMatchObject({
      id: 'A1',
      amazonCreativeId: 'A1',
      creativeKind: 'video',
      s3Url: 'https://x/a.mp4',
      widthPx: 1920,
      heightPx: 1080,
      durationSeconds: 6,
      approvalStatus: 'PROCESSING',
      updatedAt: '2024-01-01',
      platformAsset: true,
    });
    expect(platformRow({ assetId: 'B', storageLocationUrls: { defaultUrl: 'https://d' }, url: 'https://u' }).s3Url).toBe(
      'https://d',
    );
    expect(platformRow({ assetId: 'C' }).creativeKind).toBe('image');
  });

  it('filters by tab and by search over id, Amazon id, kind and status', () => {
    const video = platformRow({ assetId: 'V', assetType: 'VIDEO', status: 'ACTIVE' });
    const hsa = localRow({ id: '7', creativeKind: 'hsa_video', approvalStatus: 'draft' });
    const image = platformRow({ assetId: 'I', assetType: 'IMAGE', status: 'PROCESSING' });
    expect([video, hsa, image].filter((r) => rowShown(r, 'video', '')).map((r) => r.id)).toEqual(['V', '7']);
    expect([video, hsa, image].filter((r) => rowShown(r, 'image', '')).map((r) => r.id)).toEqual(['I']);
    expect([video, hsa, image].filter((r) => rowShown(r, 'list', 'processing')).map((r) => r.id)).toEqual(['I']);
    expect([video, hsa, image].filter((r) => rowShown(r, 'list', ' DRAFT ')).map((r) => r.id)).toEqual(['7']);
  });

  it('reads pages as arrays or objects and takes either token', () => {
    expect(pageAssets([{ id: 1 }])).toHaveLength(1);
    expect(pageAssets({ items: [{ id: 1 }, { id: 2 }] })).toHaveLength(2);
    expect(pageToken({ nextCursor: 'c' })).toBe('c');
    expect(pageToken({ assets: [] })).toBeNull();
  });

  it('sends only the kind for an unchanged edit, else the changed fields typed', () => {
    const row = localRow({ id: '1', creativeKind: 'image', s3Url: 'https://a', widthPx: 300, heightPx: 250 });
    const form = editFormOf(row);
    expect(editChanges(form, form)).toEqual({ creativeKind: 'image' });
    expect(editChanges(form, { ...form, s3Url: '', widthPx: '600', durationSeconds: '6' })).toEqual({
      creativeKind: 'image',
      s3Url: null,
      widthPx: 600,
      durationSeconds: 6,
    });
  });
});

describe('upload file checks', () => {
  it.each([
    ['no file', null, 'upload.required'],
    ['empty PNG', { type: 'image/png', size: 0 }, 'upload.invalid'],
    ['GIF', { type: 'image/gif', size: 10 }, 'upload.invalid'],
    ['101 MiB MP4', { type: 'video/mp4', size: 101 * 1024 * 1024 }, 'upload.size'],
    ['exactly 100 MiB MOV', { type: 'video/quicktime', size: 100 * 1024 * 1024 }, null],
    ['JPEG', { type: 'image/jpeg', size: 5 }, null],
  ])('%s', (_, file, expected) => {
    expect(fileProblem(file)).toBe(expected);
  });

  it('registers videos as background videos and images with their usage', () => {
    expect(registration({ name: 'v.mp4', type: 'video/mp4' }, '1', 'u', 'B', 'LOGO')).toMatchObject({
      assetType: 'VIDEO',
      assetSubTypeList: ['BACKGROUND_VIDEO'],
    });
    expect(registration({ name: 'a.png', type: 'image/png' }, '1', 'u', 'B', 'LOGO')).toMatchObject({
      assetType: 'IMAGE',
      assetSubTypeList: ['LOGO'],
    });
  });
});
