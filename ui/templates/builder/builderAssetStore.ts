// The builder's uploaded images. An image may be up to 2 MB and becomes a data URL a third
// larger, so the list lives in the interface layer's IndexedDB database (one part per image),
// not in localStorage, whose quota every key-value store shares. An older release kept the list
// as plain JSON under the same key in localStorage; the first load moves it into the database.

import {
  createIndexedDbStorage,
  createPersistedStore,
  recordListLayout,
  serializeEnvelope,
  type IndexedDbStateStorage,
  type PersistBackend,
  type PersistedStore,
} from '../../platform/storage';
import { ASSETS_STORAGE_KEY, type BuilderAsset } from './builderTypes';
import { builderRecordId } from './createBlock';

export const ASSETS_STORAGE_VERSION = 1;

interface AssetsPersisted {
  assets: BuilderAsset[];
}

export interface BuilderAssetState extends AssetsPersisted {
  addAsset: (name: string, dataUrl: string) => BuilderAsset;
}

export function isBuilderAsset(entry: unknown): entry is BuilderAsset {
  if (typeof entry !== 'object' || entry === null) return false;
  const record = entry as Record<string, unknown>;
  return typeof record.id === 'string' && typeof record.name === 'string' && typeof record.dataUrl === 'string';
}

// The older release's plain list, in the store format; any other text is handed on as it is
// (and set aside by the store when it cannot be read).
export function legacyAssetsText(text: string): string {
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? serializeEnvelope({ assets: parsed }, ASSETS_STORAGE_VERSION) : text;
  } catch {
    return text;
  }
}

export function createBuilderAssetStorage(ownKey: string = ASSETS_STORAGE_KEY): IndexedDbStateStorage {
  return createIndexedDbStorage({
    ownKey,
    legacy: 'adopt',
    legacyText: legacyAssetsText,
    texts: {
      open: 'Could not open Velmora image storage.',
      read: 'Could not read Velmora image storage.',
      write: 'Could not save Velmora image storage.',
      remove: 'Could not remove Velmora image storage.',
    },
  });
}

export function builderAssetBackend(storage: IndexedDbStateStorage = createBuilderAssetStorage()): PersistBackend<AssetsPersisted> {
  return { kind: 'partitioned', storage, layout: recordListLayout<AssetsPersisted>('assets', (record) => (isBuilderAsset(record) ? record.id : 'asset')) };
}

export function createBuilderAssetStore(backend: PersistBackend<AssetsPersisted> = builderAssetBackend()): PersistedStore<BuilderAssetState> {
  return createPersistedStore<BuilderAssetState, AssetsPersisted>(
    (set) => ({
      assets: [],
      addAsset(name, dataUrl) {
        const asset: BuilderAsset = { id: builderRecordId('asset'), name, dataUrl };
        set((state) => ({ assets: [...state.assets, asset] }));
        return asset;
      },
    }),
    {
      name: ASSETS_STORAGE_KEY,
      version: ASSETS_STORAGE_VERSION,
      label: 'builder images',
      backend,
      partialize: (state) => ({ assets: state.assets }),
      check: (state) => {
        const list = Array.isArray(state.assets) ? state.assets : [];
        return { state: { assets: list.filter(isBuilderAsset) }, rejected: list.filter((entry) => !isBuilderAsset(entry)) };
      },
    },
  );
}

export const useBuilderAssetStore = createBuilderAssetStore();
