// Checks of a chosen file before anything is sent, and what its registration says.
export const MAX_UPLOAD_BYTES = 100 * 1024 * 1024;
export const UPLOAD_TYPES = ['image/jpeg', 'image/png', 'video/mp4', 'video/quicktime'] as const;
export const IMAGE_USAGES = ['PRODUCT_IMAGE', 'LOGO', 'LIFESTYLE_IMAGE', 'OTHER_IMAGE'] as const;
export type ImageUsage = (typeof IMAGE_USAGES)[number];

/** The message key refusing the file, or null when it may be sent. */
export function fileProblem(file: { type: string; size: number } | null): 'upload.required' | 'upload.invalid' | 'upload.size' | null {
  if (!file) return 'upload.required';
  if (!(UPLOAD_TYPES as readonly string[]).includes(file.type) || file.size <= 0) return 'upload.invalid';
  if (file.size > MAX_UPLOAD_BYTES) return 'upload.size';
  return null;
}

export const isVideoFile = (type: string) => type.startsWith('video/');

export function registration(
  file: { name: string; type: string },
  accountId: string,
  url: string,
  brandEntityId: string,
  usage: ImageUsage,
) {
  const video = isVideoFile(file.type);
  return {
    accountId,
    url,
    name: file.name,
    assetType: video ? ('VIDEO' as const) : ('IMAGE' as const),
    brandEntityId,
    assetSubTypeList: [video ? 'BACKGROUND_VIDEO' : usage],
  };
}

export const megabytes = (size: number) => (size / (1024 * 1024)).toFixed(1);
