// The builder's library: the brand kit and the saved blocks. Each lives under its own key of the
// web view's local storage as plain JSON, written after every change; a read or write that fails
// is ignored and the defaults stand. The uploaded images are in builderAssetStore.ts.

import { create } from 'zustand';
import { readBlock, readBrandKit } from './layoutFile';
import {
  BRAND_KIT_STORAGE_KEY,
  type BrandKit,
  type BuilderBlock,
  defaultBrandKit,
  SAVED_BLOCKS_STORAGE_KEY,
  type SavedBuilderBlock,
} from './builderTypes';
import { builderRecordId, copyBlock } from './createBlock';
import { isPlainObject } from '../../kit';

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

export function loadBrandKit(): BrandKit {
  return readBrandKit(readKey(BRAND_KIT_STORAGE_KEY)) ?? { ...defaultBrandKit };
}

export function loadSavedBlocks(): SavedBuilderBlock[] {
  const stored = readKey(SAVED_BLOCKS_STORAGE_KEY);
  if (!Array.isArray(stored)) return [];
  const kit = loadBrandKit();
  return stored.flatMap((entry): SavedBuilderBlock[] => {
    if (!isPlainObject(entry) || typeof entry.id !== 'string' || typeof entry.name !== 'string') return [];
    const block = readBlock(entry.block, kit);
    if (!block) return [];
    return [{ id: entry.id, name: entry.name, block: { ...block, id: isPlainObject(entry.block) && typeof entry.block.id === 'string' ? entry.block.id : block.id } }];
  });
}

export interface BuilderLibraryState {
  brandKit: BrandKit;
  savedBlocks: SavedBuilderBlock[];
  setBrandKit: (kit: BrandKit) => void;
  saveBlock: (name: string, block: BuilderBlock) => void;
  // Reads the two keys again (another window or a test may have written them).
  reload: () => void;
}

export const useBuilderLibraryStore = create<BuilderLibraryState>()((set, get) => ({
  brandKit: loadBrandKit(),
  savedBlocks: loadSavedBlocks(),
  setBrandKit: (kit) => {
    set({ brandKit: kit });
    writeKey(BRAND_KIT_STORAGE_KEY, kit);
  },
  saveBlock: (name, block) => {
    const savedBlocks = [...get().savedBlocks, { id: builderRecordId('saved'), name, block: copyBlock(block) }];
    set({ savedBlocks });
    writeKey(SAVED_BLOCKS_STORAGE_KEY, savedBlocks);
  },
  reload: () => set({ brandKit: loadBrandKit(), savedBlocks: loadSavedBlocks() }),
}));
