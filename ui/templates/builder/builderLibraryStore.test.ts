import { beforeEach, describe, expect, it } from 'vitest';
import { ASSETS_STORAGE_KEY, BRAND_KIT_STORAGE_KEY, defaultBrandKit, SAVED_BLOCKS_STORAGE_KEY } from './builderTypes';
import { loadAssets, loadBrandKit, loadSavedBlocks, useBuilderLibraryStore } from './builderLibraryStore';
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

  it('drops saved blocks and assets that are not of their shape', () => {
    const block = { ...createBuilderBlock('paragraph', defaultBrandKit), content: 'Kept' };
    window.localStorage.setItem(
      SAVED_BLOCKS_STORAGE_KEY,
      JSON.stringify([{ id: 'saved-1', name: 'Good', block }, { id: 'saved-2', name: 'Bad type', block: { type: 'marquee' } }, 'junk', { name: 'No id', block }]),
    );
    window.localStorage.setItem(ASSETS_STORAGE_KEY, JSON.stringify([{ id: 'asset-1', name: 'a.png', dataUrl: 'data:image/png;base64,AA' }, { id: 'asset-2' }]));
    expect(loadSavedBlocks()).toEqual([{ id: 'saved-1', name: 'Good', block }]);
    expect(loadAssets().map((asset) => asset.id)).toEqual(['asset-1']);
  });

  it('writes each value under its key after every change', () => {
    const store = useBuilderLibraryStore.getState();
    store.reload();
    store.setBrandKit({ ...defaultBrandKit, name: 'Acme' });
    const block = createBuilderBlock('heading', defaultBrandKit);
    useBuilderLibraryStore.getState().saveBlock('Title', block);
    useBuilderLibraryStore.getState().addAsset('logo.png', 'data:image/png;base64,AA');
    expect(JSON.parse(window.localStorage.getItem(BRAND_KIT_STORAGE_KEY) ?? '{}').name).toBe('Acme');
    const saved = JSON.parse(window.localStorage.getItem(SAVED_BLOCKS_STORAGE_KEY) ?? '[]');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ name: 'Title', block: { type: 'heading', content: 'Your headline' } });
    expect(saved[0].id).toMatch(/^saved-\d+-/);
    expect(saved[0].block.id).not.toBe(block.id);
    expect(JSON.parse(window.localStorage.getItem(ASSETS_STORAGE_KEY) ?? '[]')[0]).toMatchObject({ name: 'logo.png' });
    useBuilderLibraryStore.getState().reload();
    expect(useBuilderLibraryStore.getState().savedBlocks).toEqual([{ ...saved[0] }]);
  });
});
