import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useStorageNoticeStore } from '../../platform/storage';
import { databaseEntries, freshStorage } from '../../testing/storage';
import { createBuilderAssetStorage, createBuilderAssetStore, builderAssetBackend } from './builderAssetStore';
import { ASSETS_STORAGE_KEY, BRAND_KIT_STORAGE_KEY, defaultBrandKit, SAVED_BLOCKS_STORAGE_KEY } from './builderTypes';
import { loadBrandKit, loadSavedBlocks, useBuilderLibraryStore } from './builderLibraryStore';
import { createBuilderBlock } from './createBlock';

describe('builder library storage', () => {
  beforeEach(() => window.localStorage.clear());

  it.each<[string, string | null]>([
    ['nothing stored', null],
    ['text that is not JSON', '{'],
    ['a list', '[]'],
    ['a number', '7'],
  ])('falls back to the default kit for %s', (_case, stored) => {
    if (stored !== null) window.localStorage.setItem(BRAND_KIT_STORAGE_KEY, stored);
    expect(loadBrandKit()).toEqual(defaultBrandKit);
  });

  it('keeps the stored kit fields that are texts', () => {
    window.localStorage.setItem(BRAND_KIT_STORAGE_KEY, JSON.stringify({ name: 'Acme', primaryColor: 5, extra: 'x' }));
    expect(loadBrandKit()).toEqual({ ...defaultBrandKit, name: 'Acme' });
  });

  it('drops saved blocks that are not of their shape', () => {
    const block = { ...createBuilderBlock('paragraph', defaultBrandKit), content: 'Kept' };
    window.localStorage.setItem(
      SAVED_BLOCKS_STORAGE_KEY,
      JSON.stringify([{ id: 'saved-1', name: 'Good', block }, { id: 'saved-2', name: 'Bad type', block: { type: 'marquee' } }, 'junk', { name: 'No id', block }]),
    );
    expect(loadSavedBlocks()).toEqual([{ id: 'saved-1', name: 'Good', block }]);
  });

  it('writes each value under its key after every change', () => {
    const store = useBuilderLibraryStore.getState();
    store.reload();
    store.setBrandKit({ ...defaultBrandKit, name: 'Acme' });
    const block = createBuilderBlock('heading', defaultBrandKit);
    useBuilderLibraryStore.getState().saveBlock('Title', block);
    expect(JSON.parse(window.localStorage.getItem(BRAND_KIT_STORAGE_KEY) ?? '{}').name).toBe('Acme');
    const saved = JSON.parse(window.localStorage.getItem(SAVED_BLOCKS_STORAGE_KEY) ?? '[]');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ name: 'Title', block: { type: 'heading', content: 'Your headline' } });
    expect(saved[0].id).toMatch(/^saved-\d+-/);
    expect(saved[0].block.id).not.toBe(block.id);
    useBuilderLibraryStore.getState().reload();
    expect(useBuilderLibraryStore.getState().savedBlocks).toEqual([{ ...saved[0] }]);
  });
});

describe('builder images', () => {
  beforeEach(() => {
    freshStorage();
    useStorageNoticeStore.setState({ notices: [] });
  });

  it('are moved from the plain list an older release kept in localStorage, dropping entries of another shape', async () => {
    window.localStorage.setItem(ASSETS_STORAGE_KEY, JSON.stringify([{ id: 'asset-1', name: 'a.png', dataUrl: 'data:image/png;base64,AA' }, { id: 'asset-2' }]));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = createBuilderAssetStore();
    await store.persist.whenHydrated();
    expect(store.getState().assets.map((asset) => asset.id)).toEqual(['asset-1']);
    expect(window.localStorage.getItem(ASSETS_STORAGE_KEY)).toBeNull();
    await store.persist.flush();
    expect(useStorageNoticeStore.getState().notices).toEqual([expect.objectContaining({ kind: 'kept-aside' })]);
  });

  it('an image of 2 MB is kept in the database across a restart, beyond the localStorage quota', async () => {
    const image = `data:image/png;base64,${'B'.repeat(2_700_000)}`;
    const store = createBuilderAssetStore();
    await store.persist.whenHydrated();
    const first = store.getState().addAsset('large.png', image);
    store.getState().addAsset('second.png', image);
    await store.persist.flush();
    const again = createBuilderAssetStore(builderAssetBackend(createBuilderAssetStorage()));
    await again.persist.whenHydrated();
    expect(again.getState().assets.map((asset) => asset.name)).toEqual(['large.png', 'second.png']);
    expect(again.getState().assets[0]).toEqual(first);
    expect([...(await databaseEntries()).keys()].filter((key) => key.startsWith(`${ASSETS_STORAGE_KEY}/`))).toHaveLength(2);
    expect(window.localStorage.getItem(ASSETS_STORAGE_KEY)).toBeNull();
  });
});
