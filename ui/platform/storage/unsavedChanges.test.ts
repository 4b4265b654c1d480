import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordListLayout } from './layout';
import { createIndexedDbStorage } from './indexedDbStorage';
import { useStorageNoticeStore } from './noticeStore';
import { createPersistedStore } from './persisted';
import { freshStorage } from '../../testing/storage';
import { LOW_SPACE_BYTES, storageFailureInWords, unsavedChangesMessage } from './unsavedChanges';

const FOLDER = '/home/ann/.local/share/velmora';
const MiB = 1024 * 1024;

// The shell of the desktop application, as far as the page asks it about the data folder.
function shellReporting(space: { availableBytes: number; totalBytes: number } | Error) {
  window.webkit = {
    messageHandlers: {
      velmoraShell: {
        postMessage: async (message: unknown) => {
          if ((message as { op: string }).op !== 'data_folder_space') throw new Error('Unknown shell operation');
          if (space instanceof Error) throw space;
          return { path: FOLDER, ...space };
        },
      },
    },
  } as unknown as typeof window.webkit;
}

beforeEach(() => {
  freshStorage();
  useStorageNoticeStore.setState({ notices: [] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
  vi.restoreAllMocks();
});

describe('why a save failed, in words', () => {
  const full = `there is not enough free space on the disk where Velmora keeps its data (${FOLDER}).`;
  it.each<[string, string | null, { availableBytes: number } | null, string]>([
    ['a silent refusal with the disk full', 'Could not save Velmora contact storage.', { availableBytes: 0 }, full],
    ['a silent refusal with little room left', 'Could not save Velmora contact storage.', { availableBytes: LOW_SPACE_BYTES - 1 }, full],
    ['a refusal with room enough: the platform\'s text', 'Could not save Velmora contact storage.', { availableBytes: LOW_SPACE_BYTES }, 'Could not save Velmora contact storage.'],
    ['a quota error, the room unknown', 'The quota has been exceeded.', null, 'there is not enough free space on the disk where Velmora keeps its data.'],
    ['another error, the room unknown', 'The database connection is closing.', null, 'The database connection is closing.'],
    ['no error text at all', null, null, 'the storage on this computer did not take them.'],
  ])('%s', (_, error, room, words) => {
    const space = room ? { path: FOLDER, availableBytes: room.availableBytes, totalBytes: 96 * MiB } : null;
    expect(storageFailureInWords(error, space)).toBe(words);
  });

  it('the question at quit names every store not saved, and says what staying does', () => {
    expect(unsavedChangesMessage([])).toBeNull();
    const space = { path: FOLDER, availableBytes: 0, totalBytes: 96 * MiB };
    expect(
      unsavedChangesMessage(
        [
          { name: 'velmora-contact-storage', label: 'contacts', error: 'Could not save Velmora contact storage.' },
          { name: 'velmora-template-storage', label: 'templates', error: 'Could not save Velmora template storage.' },
        ],
        space,
      ),
    ).toBe(
      `Velmora could not save your contacts: there is not enough free space on the disk where Velmora keeps its data (${FOLDER}).\n` +
        `Velmora could not save your templates: there is not enough free space on the disk where Velmora keeps its data (${FOLDER}).\n\n` +
        'If you quit now, these changes are lost. Stay to keep them in this window: Velmora keeps trying and saves them as soon as there is free space on the disk.',
    );
    expect(unsavedChangesMessage([{ name: 'k', label: 'contacts', error: 'The database connection is closing.' }], { ...space, availableBytes: 10 * LOW_SPACE_BYTES })).toBe(
      'Velmora could not save your contacts: The database connection is closing.\n\n' +
        'If you quit now, these changes are lost. Stay to keep them in this window: Velmora keeps trying to save them.',
    );
  });
});

describe('the notice of a refused save', () => {
  async function refusedStore() {
    const storage = createIndexedDbStorage({
      ownKey: 'words-store',
      legacy: 'copy',
      texts: { open: 'open failed', read: 'read failed', write: 'Could not save Velmora word storage.', remove: 'remove failed' },
    });
    vi.spyOn(storage, 'commitParts').mockRejectedValue(new Error('Could not save Velmora word storage.'));
    const store = createPersistedStore<{ items: string[]; add: (item: string) => void }, { items: string[] }>(
      (set) => ({ items: [], add: (item) => set((state) => ({ items: [...state.items, item] })) }),
      {
        name: 'words-store',
        version: 1,
        label: 'words',
        backend: { kind: 'partitioned', storage, layout: recordListLayout<{ items: string[] }>('items', (record) => String(record)) },
        partialize: ({ items }) => ({ items }),
        check: (state) => ({ state: state as { items: string[] }, rejected: [] }),
      },
    );
    await store.persist.whenHydrated();
    store.getState().add('one');
    await store.persist.flush().catch(() => undefined);
    return store;
  }
  const notice = () => useStorageNoticeStore.getState().notices[0]?.message;

  it('says the disk is full, and where, once the shell tells there is no room left', async () => {
    shellReporting({ availableBytes: 4096, totalBytes: 96 * MiB });
    await refusedStore();
    await vi.waitFor(() =>
      expect(notice()).toBe(
        `Velmora could not save your words: there is not enough free space on the disk where Velmora keeps its data (${FOLDER}). ` +
          'Your changes are kept in this window, and Velmora keeps trying to save them.',
      ),
    );
  });

  it.each<[string, { availableBytes: number; totalBytes: number } | Error]>([
    ['room enough', { availableBytes: 40 * 1024 * MiB, totalBytes: 100 * 1024 * MiB }],
    ['the shell cannot tell', new Error('Unknown shell operation')],
  ])('keeps the platform\'s text when there is %s', async (_, space) => {
    shellReporting(space);
    await refusedStore();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(notice()).toBe(
      'Velmora could not save your words: Could not save Velmora word storage. Your changes are kept in this window, and Velmora keeps trying to save them.',
    );
  });
});
