// The avatar presets of the user menu. They are drawn locally (scripts/gen-avatars.mjs) and shipped
// with the UI's assets, so choosing one never reaches an outside service.

// prettier-ignore
export const AVATAR_SEEDS = [
  'Sara', 'Alex', 'Mia', 'Leo', 'Kenji', 'Yui', 'Tom', 'Ana', 'Bob', 'Cara',
  'Dan', 'Eve', 'Finn', 'Gigi', 'Hana', 'Ian', 'Joy', 'Kai', 'Luna', 'Max',
  'Nora', 'Omar', 'Pia', 'Quin', 'Rin', 'Sky', 'Tara', 'Uma', 'Vik', 'Wren',
] as const;

export type AvatarSet = 'people' | 'abstract';

export interface AvatarPreset {
  seed: string;
  style: 'notionists' | 'shapes' | 'glass';
  /** Path of the asset inside the UI. */
  path: string;
}

function preset(style: AvatarPreset['style'], seed: string): AvatarPreset {
  return { seed, style, path: `/avatars/${style}-${seed}.svg` };
}

export const AVATAR_PRESETS: Record<AvatarSet, readonly AvatarPreset[]> = {
  people: AVATAR_SEEDS.map((s) => preset('notionists', s)),
  // "shapes" for the 1st, 3rd, 5th … seed and "glass" for the others.
  abstract: AVATAR_SEEDS.map((s, i) => preset(i % 2 === 0 ? 'shapes' : 'glass', s)),
};

/** Absolute address of a preset, as stored on the profile. */
export function presetUrl(p: AvatarPreset, base: string = window.location.href): string {
  return new URL(p.path, base).href;
}

export const MAX_UPLOAD_BYTES = 2 * 1024 * 1024;

/** Whether the UI runs from an http(s) origin whose preset addresses the server can store. */
export const presetsAddressable = (href: string = window.location.href) => /^https?:/i.test(href);

/**
 * A preset as a PNG file, for origins the server cannot address (the desktop shell serves the UI
 * from its own scheme): drawn onto a canvas from the same-origin asset.
 */
export async function presetAsPng(p: AvatarPreset, size = 256): Promise<File> {
  const img = new Image();
  img.src = p.path;
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('canvas unavailable');
  ctx.drawImage(img, 0, 0, size, size);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('could not draw the avatar');
  return new File([blob], 'avatar.png', { type: 'image/png' });
}
