// The image library: six preset pictures and the user's uploads (kept as data URLs).
import { createStudioBlock } from '../model/blocks';
import { readPlainJson, writeStoredJson } from '../persistence/storage';
import { placeholderPhoto } from './blockBuilders';
import type { StudioImageAsset } from './types';
import type { StudioBlock, StudioBlockPatch } from '../model/types';
import { isPlainObject } from '../../kit';

export const IMAGE_ASSETS_KEY = 'velmora-studio-image-assets';

const PRESETS: [string, string][] = [
  ['preset-business', 'Business workspace'],
  ['preset-team', 'Team collaboration'],
  ['preset-product', 'Product showcase'],
  ['preset-marketing', 'Marketing analytics'],
  ['preset-city', 'Modern city'],
  ['preset-nature', 'Natural landscape'],
];

export const presetStudioImages: readonly StudioImageAsset[] = PRESETS.map(([id, name]) => ({
  id,
  name,
  source: 'preset',
  src: placeholderPhoto(id, 1200),
}));

function isAsset(value: unknown): value is StudioImageAsset {
  return isPlainObject(value) && typeof value.id === 'string' && typeof value.name === 'string' && typeof value.src === 'string';
}

export function readUploadedImages(): StudioImageAsset[] {
  return readPlainJson<unknown[]>(IMAGE_ASSETS_KEY, [], Array.isArray).filter(isAsset);
}

// Write failures are ignored: the list stays in memory.
export function writeUploadedImages(assets: readonly StudioImageAsset[]): void {
  writeStoredJson(IMAGE_ASSETS_KEY, assets);
}

export function createUploadedImage(fileName: string, dataUrl: string): StudioImageAsset {
  return { id: `upload-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`, name: fileName, source: 'upload', src: dataUrl };
}

export function filterImages(assets: readonly StudioImageAsset[], search: string): StudioImageAsset[] {
  const query = search.trim().toLowerCase();
  return query === '' ? [...assets] : assets.filter((asset) => asset.name.toLowerCase().includes(query));
}

export type ImageChoice = { kind: 'update'; patch: StudioBlockPatch } | { kind: 'add'; block: StudioBlock };

// Choosing a picture: the selected image block takes it (keeping its alt text unless a new one was
// typed); with any other selection a new image block is made.
export function imageChoice(selected: StudioBlock | null, src: string, alt: string): ImageChoice {
  if (selected && selected.type === 'image') return { kind: 'update', patch: { src, alt: alt || selected.alt || '' } };
  const block = createStudioBlock('image');
  block.src = src;
  block.alt = alt;
  return { kind: 'add', block };
}
