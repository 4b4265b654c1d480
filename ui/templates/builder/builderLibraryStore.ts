// The builder's library: the brand kit, the saved blocks and the uploaded images. Each lives under
// its own key of the web view's local storage as plain JSON, written after every change; a read
// or write that fails is ignored and the defaults stand.

import { create } from 'zustand';
import { readBlock, readBrandKit } from './layoutFile';
import {
  ASSETS_STORAGE_KEY,
  BRAND_KIT_STORAGE_KEY,
  type BrandKit,
  type BuilderAsset,
  type BuilderBlock,
  defaultBrandKit,
  SAVED_BLOCKS_STORAGE_KEY,
  type SavedBuilderBlock,
} from './builderTypes';
import { builderRecordId, copyBlock } from './createBlock';

function readKey(key: string): unknown {
  try {
    const text = globalThis.localStorage?.getItem(key);
    return text == null ? undefined : (JSON.parse(text) as unknown);
  } catch {
    return undefined;
  }
}

function writeKey(key: string, value: unknown): void {
  try {
    globalThis.localStorage?.setItem(key, JSON.stringify(value));
  } catch {
    // A full or unavailable storage leaves the value in memory only.
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function loadBrandKit(): BrandKit {
  return readBrandKit(readKey(BRAND_KIT_STORAGE_KEY)) ?? { ...defaultBrandKit };
}

export function loadSavedBlocks(): SavedBuilderBlock[] {
  const stored = readKey(SAVED_BLOCKS_STORAGE_KEY);
  if (!Array.isArray(stored)) return [];
  const kit = loadBrandKit();
  return stored.flatMap((entry): SavedBuilderBlock[] => {
    if (!isRecord(entry) || typeof entry.id !== 'string' || typeof entry.name !== 'string') return [];
    const block = readBlock(entry.block, kit);
    if (!block) return [];
    return [{ id: entry.id, name: entry.name, block: { ...block, id: isRecord(entry.block) && typeof entry.block.id === 'string' ? entry.block.id : block.id } }];
  });
}

export function loadAssets(): BuilderAsset[] {
  const stored = readKey(ASSETS_STORAGE_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (entry): entry is BuilderAsset =>
      isRecord(entry) && typeof entry.id === 'string' && typeof entry.name === 'string' && typeof entry.dataUrl === 'string',
  );
}

export interface BuilderLibraryState {
  brandKit: BrandKit;
  savedBlocks: SavedBuilderBlock[];
  assets: BuilderAsset[];
  setBrandKit: (kit: BrandKit) => void;
  saveBlock: (name: string, block: BuilderBlock) => void;
  addAsset: (name: string, dataUrl: string) => BuilderAsset;
  // Reads the three keys again (another window or a test may have written them).
  reload: () => void;
}

export const useBuilderLibraryStore = create<BuilderLibraryState>()((set, get) => ({
  brandKit: loadBrandKit(),
  savedBlocks: loadSavedBlocks(),
  assets: loadAssets(),
  setBrandKit: (kit) => {
    set({ brandKit: kit });
    writeKey(BRAND_KIT_STORAGE_KEY, kit);
  },
  saveBlock: (name, block) => {
    const savedBlocks = [...get().savedBlocks, { id: builderRecordId('saved'), name, block: copyBlock(block) }];
    set({ savedBlocks });
    writeKey(SAVED_BLOCKS_STORAGE_KEY, savedBlocks);
  },
  addAsset: (name, dataUrl) => {
    const asset: BuilderAsset = { id: builderRecordId('asset'), name, dataUrl };
    const assets = [...get().assets, asset];
    set({ assets });
    writeKey(ASSETS_STORAGE_KEY, assets);
    return asset;
  },
  reload: () => set({ brandKit: loadBrandKit(), savedBlocks: loadSavedBlocks(), assets: loadAssets() }),
}));
