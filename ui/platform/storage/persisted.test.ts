import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIndexedDbStorage, type IndexedDbStateStorage } from './indexedDbStorage';
import { recordListLayout, type PartitionLayout, type SplitChanges } from './layout';
import { createKeyValueStorage } from './localStorageStorage';
import { useStorageNoticeStore } from './noticeStore';
import {
  createPersistedStore,
  flushForQuit,
  RETRY_FIRST_MS,
  RETRY_LONGEST_MS,
  UnusableStoredState,
  type Checked,
  type PersistBackend,
} from './persisted';
import { databaseEntries, deferred, freshStorage, putDatabaseEntry } from '../../testing/storage';

// A small store of items with a title, as a feature store would be written.
interface Item {
  id: string;
  n: number;
}
interface Persisted {
  items: Item[];
  title: string;
}
interface State extends Persisted {
  add: (item: Item) => void;
  bump: (id: string) => void;
  rename: (title: string) => void;
}

const KEY = 'test-store';

function checkItems(state: Record<string, unknown>): Checked<Persisted> {
  const result: Partial<Persisted> = {};
  const rejected: unknown[] = [];
  if (state.title !== undefined) {
    if (typeof state.title !== 'string') throw new UnusableStoredState('title is not text');
    result.title = state.title;
  }
  if (state.items !== undefined) {
    if (!Array.isArray(state.items)) throw new UnusableStoredState('items is not a list');
    result.items = state.items.filter((item) => {
      const ok = typeof item?.id === 'string' && typeof item?.n === 'number';
      if (!ok) rejected.push(item);
      return ok;
    });
  }
  return { state: result, rejected };
}

function makeStore(backend: PersistBackend<Persisted>, options: { migrate?: boolean; version?: number; writeSpacingMs?: number; label?: string } = {}) {
  return createPersistedStore<State, Persisted>(
    (set) => ({
      items: [],
      title: 'default title',
      add: (item) => set((state) => ({ items: [item, ...state.items] })),
      bump: (id) => set((state) => ({ items: state.items.map((item) => (item.id === id ? { ...item, n: item.n + 1 } : item)) })),
      rename: (title) => set((state) => (state.title === title ? state : { title })),
    }),
    {
      name: KEY,
      version: options.version ?? 3,
      label: options.label ?? 'test items',
      backend,
      partialize: ({ items, title }) => ({ items, title }),
      migrate:
        options.migrate === false
          ? undefined
          : (state, version) => ({ ...state, items: (state.items as Item[]).map((item) => ({ ...item, n: item.n ?? version })) }),
      check: checkItems,
      writeSpacingMs: options.writeSpacingMs,
    },
  );
}

const idb = () =>
  createIndexedDbStorage({
    ownKey: KEY,
    legacy: 'copy',
    texts: { open: 'open failed', read: 'read failed', write: 'write failed', remove: 'remove failed' },
  });

const partitioned = (storage: IndexedDbStateStorage = idb()): PersistBackend<Persisted> => ({
  kind: 'partitioned',
  storage,
  layout: recordListLayout<Persisted>('items', (record) => (record as Item).id),
});
const keyValue = (): PersistBackend<Persisted> => ({ kind: 'key-value', storage: createKeyValueStorage(() => localStorage) });

function notices() {
  return useStorageNoticeStore.getState().notices;
}

beforeEach(() => {
  freshStorage();
  useStorageNoticeStore.setState({ notices: [] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('loading a key-value store', () => {
  it('keeps its defaults when nothing is stored and writes after the first change', () => {
    const store = makeStore(keyValue());
    expect(store.persist.hasHydrated()).toBe(true);
    expect(store.getState().title).toBe('default title');
    expect(localStorage.getItem(KEY)).toBeNull();
    store.getState().add({ id: 'a', n: 1 });
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { items: [{ id: 'a', n: 1 }], title: 'default title' }, version: 3 });
  });

  it('merges the stored fields over the defaults, each replacing its default', () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { items: [{ id: 'x', n: 5 }] }, version: 3 }));
    const store = makeStore(keyValue());
    expect(store.getState().items).toEqual([{ id: 'x', n: 5 }]);
    expect(store.getState().title).toBe('default title');
    expect(typeof store.getState().add).toBe('function');
  });

  it('migrates an older version and writes it back at once', () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { items: [{ id: 'x' }], title: 'T' }, version: 1 }));
    const store = makeStore(keyValue());
    expect(store.getState().items).toEqual([{ id: 'x', n: 1 }]);
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ state: { items: [{ id: 'x', n: 1 }], title: 'T' }, version: 3 });
  });

  it('a change that hands back the same state writes nothing', () => {
    const store = makeStore(keyValue());
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    store.getState().rename('default title');
    expect(setItem).not.toHaveBeenCalled();
  });
});

describe('unreadable stored values are kept aside', () => {
  const cases: Array<[string, string, RegExp]> = [
    ['not JSON', '{"state": {"items": [', /not JSON/],
    ['an unknown version', JSON.stringify({ state: { items: [] }, version: 9 }), /version 9/],
    ['a version that is not a number', JSON.stringify({ state: { items: [] }, version: 'new' }), /whole-number/],
    ['a field of the wrong type', JSON.stringify({ state: { items: 'many' }, version: 3 }), /items is not a list/],
  ];

  it.each(cases)('key-value, %s: starts usable, sets the text aside, tells the user', (_case, text, reason) => {
    localStorage.setItem(KEY, text);
    const store = makeStore(keyValue());
    expect(store.persist.hasHydrated()).toBe(true);
    expect(store.getState().items).toEqual([]);
    const asideKey = Object.keys(localStorage).find((key) => key.startsWith(`${KEY}:kept-aside:`));
    expect(asideKey).toBeDefined();
    expect(localStorage.getItem(asideKey!)).toBe(text);
    expect(notices()).toEqual([expect.objectContaining({ storeKey: KEY, kind: 'kept-aside', detail: expect.stringMatching(reason) })]);
    expect(notices()[0].message).toContain(asideKey);
    // Set aside once: the key no longer holds it, so the next start finds nothing to set aside.
    expect(localStorage.getItem(KEY)).toBeNull();
    useStorageNoticeStore.setState({ notices: [] });
    makeStore(keyValue());
    expect(Object.keys(localStorage).filter((key) => key.startsWith(`${KEY}:kept-aside:`))).toEqual([asideKey]);
    expect(notices()).toEqual([]);
    // The store is usable and its next change replaces the unreadable value.
    store.getState().add({ id: 'a', n: 1 });
    expect(JSON.parse(localStorage.getItem(KEY)!).state.items).toEqual([{ id: 'a', n: 1 }]);
    expect(localStorage.getItem(asideKey!)).toBe(text);
  });

  it('a store without a migration sets another version aside and starts from its defaults', () => {
    const text = JSON.stringify({ state: { items: [{ id: 'old', n: 1 }] }, version: 2 });
    localStorage.setItem(KEY, text);
    const store = makeStore(keyValue(), { migrate: false });
    expect(store.getState().items).toEqual([]);
    expect(Object.entries(localStorage).some(([key, value]) => key.startsWith(`${KEY}:kept-aside:`) && value === text)).toBe(true);
  });

  it('key-value: records of the wrong shape are set aside and the valid ones load and are written back', () => {
    const text = JSON.stringify({ state: { items: [{ id: 'good', n: 1 }, { id: 7, n: 'x' }], title: 'T' }, version: 3 });
    localStorage.setItem(KEY, text);
    const store = makeStore(keyValue());
    expect(store.getState().items).toEqual([{ id: 'good', n: 1 }]);
    expect(store.getState().title).toBe('T');
    expect(Object.entries(localStorage).filter(([key]) => key.startsWith(`${KEY}:kept-aside:`)).map(([, value]) => value)).toEqual([text]);
    expect(JSON.parse(localStorage.getItem(KEY)!).state.items).toEqual([{ id: 'good', n: 1 }]);
    expect(notices()[0].detail).toMatch(/1 stored record\(s\) had fields of the wrong type/);
  });

  // A readable head of another version or shape: its parts may be of that other shape too.
  it.each(cases.slice(1))('partitioned, %s: starts usable, moves the stored entries aside', async (_case, text) => {
    await putDatabaseEntry(KEY, text);
    await putDatabaseEntry(`${KEY}/orphan`, '{"id":"o","n":1}');
    const store = makeStore(partitioned());
    await store.persist.whenHydrated();
    expect(store.getState().items).toEqual([]);
    const entries = await databaseEntries();
    const aside = [...entries.keys()].filter((key) => key.startsWith(`${KEY}:kept-aside:`));
    expect(aside).toHaveLength(1);
    expect(JSON.parse(entries.get(aside[0]) as string)).toEqual({ entries: { [KEY]: text, [`${KEY}/orphan`]: '{"id":"o","n":1}' } });
    expect(notices()[0]).toMatchObject({ kind: 'kept-aside' });
  });

  it('partitioned: a part that is not JSON and a record of the wrong shape are set aside; the rest loads', async () => {
    const manifest = { version: 3, fields: { title: 'T' }, parts: [`${KEY}/a`, `${KEY}/b`, `${KEY}/c`] };
    await putDatabaseEntry(KEY, JSON.stringify(manifest));
    await putDatabaseEntry(`${KEY}/a`, '{"id":"a","n":1}');
    await putDatabaseEntry(`${KEY}/b`, '{"id":"b",');
    await putDatabaseEntry(`${KEY}/c`, '{"id":"c","n":"three"}');
    const store = makeStore(partitioned());
    await store.persist.whenHydrated();
    expect(store.getState().items).toEqual([{ id: 'a', n: 1 }]);
    await store.persist.flush();
    const entries = await databaseEntries();
    const asideTexts = [...entries].filter(([key]) => key.includes(':kept-aside:')).map(([, value]) => value);
    expect(asideTexts).toContain('{"id":"b",');
    expect(asideTexts).toContainEqual(JSON.stringify({ version: 3, rejected: [{ id: 'c', n: 'three' }] }));
    expect(JSON.parse(entries.get(KEY) as string).parts).toEqual([`${KEY}/a`]);
    expect(entries.has(`${KEY}/b`)).toBe(false);
    expect(notices()).toEqual([expect.objectContaining({ kind: 'kept-aside' })]);
  });

  const manifestOf = (parts: string[], fields: Record<string, unknown> = { title: 'T' }) => JSON.stringify({ version: 3, fields, parts: parts.map((part) => `${KEY}/${part}`) });

  // A damaged head (its text broken, its bytes unreadable, or gone) never takes the parts with it.
  it.each([
    ['a head that is not JSON', '{"version":3,"fields":{"title":"T"},"parts":["test-store/a",'],
    ['a head whose bytes cannot be read', null],
    ['a head that is JSON of no known form', '{"version":3,"fields":{},"parts":["elsewhere/a"]}'],
    ['no head at all', undefined],
  ] as const)('partitioned, %s: the store is rebuilt from its readable parts and says so', async (_case, head) => {
    if (head !== undefined) await putDatabaseEntry(KEY, head);
    await putDatabaseEntry(`${KEY}/a`, '{"id":"a","n":1}');
    await putDatabaseEntry(`${KEY}/b`, '{"id":"b","n":2}');
    await putDatabaseEntry(`${KEY}/c`, null);
    const store = makeStore(partitioned());
    await store.persist.whenHydrated();
    expect(store.getState().items).toEqual([{ id: 'a', n: 1 }, { id: 'b', n: 2 }]);
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(KEY) as string)).toEqual({ version: 3, fields: { title: 'default title' }, parts: [`${KEY}/a`, `${KEY}/b`], kept: [`${KEY}/c`] });
    const aside = [...entries].filter(([key]) => key.startsWith(`${KEY}:kept-aside:`)).map(([, value]) => value);
    expect(aside).toEqual(typeof head === 'string' ? [head] : []);
    expect(entries.get(`${KEY}/c`)).toBeNull();
    expect(notices()).toEqual([expect.objectContaining({ kind: 'kept-aside', detail: expect.stringMatching(/rebuilt it from the 3 stored part/) })]);
    expect(notices()[0].message).toContain(`${KEY}/c`);
  });

  it('partitioned: a part whose bytes cannot be read stays under its key and no save writes or removes it', async () => {
    await putDatabaseEntry(KEY, manifestOf(['a', 'b']));
    await putDatabaseEntry(`${KEY}/a`, '{"id":"a","n":1}');
    await putDatabaseEntry(`${KEY}/b`, null);
    const store = makeStore(partitioned());
    await store.persist.whenHydrated();
    expect(store.getState().items).toEqual([{ id: 'a', n: 1 }]);
    expect(notices()).toEqual([expect.objectContaining({ kind: 'kept-aside', detail: expect.stringMatching(/"test-store\/b" could not be read/) })]);
    expect(notices()[0].message).toContain(`"${KEY}/b"`);
    // A new record of the same key goes next to the kept value, also after a restart, and
    // removing every record removes its own part only.
    store.getState().add({ id: 'b', n: 7 });
    await store.persist.flush();
    let entries = await databaseEntries();
    expect(entries.get(`${KEY}/b`)).toBeNull();
    expect(entries.get(`${KEY}/b#2`)).toBe('{"id":"b","n":7}');
    const again = makeStore(partitioned());
    await again.persist.whenHydrated();
    expect(again.getState().items).toEqual([{ id: 'b', n: 7 }, { id: 'a', n: 1 }]);
    again.getState().bump('b');
    await again.persist.flush();
    entries = await databaseEntries();
    expect(entries.get(`${KEY}/b#2`)).toBe('{"id":"b","n":8}');
    expect(entries.get(`${KEY}/b`)).toBeNull();
    expect(JSON.parse(entries.get(KEY) as string).kept).toEqual([`${KEY}/b`]);
  });

  it('if setting aside fails, nothing is written over the stored value', () => {
    localStorage.setItem(KEY, 'not json');
    const storage = createKeyValueStorage(() => localStorage);
    storage.keepAside = () => {
      throw new Error('quota exceeded');
    };
    const store = makeStore({ kind: 'key-value', storage });
    expect(store.persist.loadState()).toBe('failed');
    store.getState().add({ id: 'a', n: 1 });
    expect(localStorage.getItem(KEY)).toBe('not json');
    expect(store.getState().items).toEqual([{ id: 'a', n: 1 }]);
    expect(notices()).toEqual([expect.objectContaining({ kind: 'read-failed', detail: 'quota exceeded' })]);
  });
});

describe('a failed read', () => {
  it('holds every write back until a later load succeeds, then replays the changes over it', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { items: [{ id: 'stored', n: 1 }] }, version: 3 }));
    const storage = createKeyValueStorage(() => localStorage);
    const realGet = storage.getItem;
    storage.getItem = () => {
      throw new Error('storage is locked');
    };
    const store = makeStore({ kind: 'key-value', storage });
    expect(store.persist.loadState()).toBe('failed');
    expect(notices()[0]).toMatchObject({ kind: 'read-failed', detail: 'storage is locked' });
    store.getState().add({ id: 'new', n: 1 });
    expect(JSON.parse(localStorage.getItem(KEY)!).state.items).toEqual([{ id: 'stored', n: 1 }]);
    await expect(store.persist.flush()).rejects.toThrow('storage is locked');

    storage.getItem = realGet;
    await store.persist.rehydrate();
    expect(store.persist.hasHydrated()).toBe(true);
    expect(store.getState().items).toEqual([{ id: 'new', n: 1 }, { id: 'stored', n: 1 }]);
    expect(JSON.parse(localStorage.getItem(KEY)!).state.items).toEqual([{ id: 'new', n: 1 }, { id: 'stored', n: 1 }]);
    expect(notices()).toEqual([]);
  });

  it('partitioned: a database that cannot be read is never written', async () => {
    const storage = idb();
    await storage.setItem(KEY, JSON.stringify({ state: { items: [{ id: 'stored', n: 1 }] }, version: 3 }));
    const commit = vi.spyOn(storage, 'commitParts');
    vi.spyOn(storage, 'readParts').mockRejectedValueOnce(new Error('read failed'));
    const store = makeStore(partitioned(storage));
    await store.persist.rehydrate();
    expect(store.persist.loadState()).toBe('failed');
    store.getState().add({ id: 'new', n: 1 });
    await Promise.resolve();
    expect(commit).not.toHaveBeenCalled();
    await store.persist.rehydrate();
    await store.persist.flush();
    expect(store.getState().items.map((item) => item.id)).toEqual(['new', 'stored']);
    expect(JSON.parse((await databaseEntries()).get(KEY) as string).parts).toEqual([`${KEY}/new`, `${KEY}/stored`]);
  });
});

describe('a change before the load completes', () => {
  it('is kept, replayed over the stored state, and nothing is written before the load', async () => {
    const storage = idb();
    await storage.setItem(KEY, JSON.stringify({ state: { items: [{ id: 'stored', n: 1 }], title: 'Stored' }, version: 3 }));
    const gate = deferred<void>();
    const realRead = storage.readParts.bind(storage);
    vi.spyOn(storage, 'readParts').mockImplementation(async (key) => {
      await gate.promise;
      return realRead(key);
    });
    const commit = vi.spyOn(storage, 'commitParts');
    const store = makeStore(partitioned(storage));
    expect(store.persist.loadState()).toBe('loading');
    store.getState().add({ id: 'early', n: 1 });
    store.getState().bump('stored');
    expect(store.getState().items).toEqual([{ id: 'early', n: 1 }]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(commit).not.toHaveBeenCalled();

    gate.resolve();
    await store.persist.whenHydrated();
    expect(store.getState().items).toEqual([{ id: 'early', n: 1 }, { id: 'stored', n: 2 }]);
    expect(store.getState().title).toBe('Stored');
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(`${KEY}/stored`) as string)).toEqual({ id: 'stored', n: 2 });
    expect(JSON.parse(entries.get(`${KEY}/early`) as string)).toEqual({ id: 'early', n: 1 });
  });
});

describe('a failed write', () => {
  it('key-value: is reported, keeps the state, and the next change writes everything', () => {
    const storage = createKeyValueStorage(() => localStorage);
    const store = makeStore({ kind: 'key-value', storage });
    const realSet = storage.setItem;
    storage.setItem = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    store.getState().add({ id: 'a', n: 1 });
    expect(store.getState().items).toEqual([{ id: 'a', n: 1 }]);
    expect(store.persist.lastError()).toBe('The quota has been exceeded.');
    expect(notices()).toEqual([expect.objectContaining({ kind: 'write-failed', storeKey: KEY })]);
    expect(console.error).toHaveBeenCalled();

    storage.setItem = realSet;
    store.getState().add({ id: 'b', n: 1 });
    expect(JSON.parse(localStorage.getItem(KEY)!).state.items.map((item: Item) => item.id)).toEqual(['b', 'a']);
    expect(store.persist.lastError()).toBeNull();
    expect(notices()).toEqual([]);
  });

  it('partitioned: is reported, flush rejects when its own try is refused too, and the next save carries the parts that failed', async () => {
    const storage = idb();
    const store = makeStore(partitioned(storage));
    await store.persist.whenHydrated();
    const commit = vi.spyOn(storage, 'commitParts').mockRejectedValueOnce(new Error('Could not save.')).mockRejectedValueOnce(new Error('Could not save.'));
    store.getState().add({ id: 'a', n: 1 });
    await expect(store.persist.flush()).rejects.toThrow('Could not save.');
    expect(commit).toHaveBeenCalledTimes(2);
    expect(notices()).toEqual([expect.objectContaining({ kind: 'write-failed', detail: 'Could not save.' })]);

    store.getState().add({ id: 'b', n: 1 });
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(KEY) as string).parts).toEqual([`${KEY}/b`, `${KEY}/a`]);
    expect(entries.has(`${KEY}/a`)).toBe(true);
    expect(notices()).toEqual([]);
  });
});

describe('a refused save', () => {
  // A storage that refuses every write while the disk is full, and counts the writes tried.
  function fullDisk(kind: 'key-value' | 'partitioned') {
    const disk = { full: true, attempts: 0 };
    const refuse = () => {
      disk.attempts += 1;
      if (disk.full) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    if (kind === 'key-value') {
      const storage = createKeyValueStorage(() => localStorage);
      const realSet = storage.setItem;
      storage.setItem = (key, text) => {
        refuse();
        realSet(key, text);
      };
      return { disk, backend: { kind, storage } as PersistBackend<Persisted> };
    }
    const storage = idb();
    const realCommit = storage.commitParts.bind(storage);
    vi.spyOn(storage, 'commitParts').mockImplementation(async (key, batch) => {
      refuse();
      return realCommit(key, batch);
    });
    return { disk, backend: partitioned(storage) };
  }

  // The items a new store of the same kind finds stored.
  async function storedItems(kind: 'key-value' | 'partitioned'): Promise<string[]> {
    const store = makeStore(kind === 'key-value' ? keyValue() : partitioned());
    await store.persist.whenHydrated();
    return store.getState().items.map((item) => item.id);
  }

  // Lets the fake clock run `ms` and the writes it started finish.
  async function runClock(ms: number): Promise<void> {
    await vi.advanceTimersByTimeAsync(ms);
    for (let turn = 0; turn < 5; turn += 1) await new Promise((resolve) => setImmediate(resolve));
  }

  afterEach(() => {
    vi.useRealTimers();
  });

  it.each(['key-value', 'partitioned'] as const)(
    '%s: is tried again on a timer, each wait longer than the one before up to a limit, until the storage takes it',
    async (kind) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      const { disk, backend } = fullDisk(kind);
      const store = makeStore(backend);
      await store.persist.whenHydrated();
      store.getState().add({ id: 'a', n: 1 });
      await runClock(0);
      expect(disk.attempts).toBe(1);
      expect(notices()).toEqual([expect.objectContaining({ kind: 'write-failed', storeKey: KEY })]);

      // The waits between tries: the first, then twice as long each time, never longer than the limit.
      let wait = RETRY_FIRST_MS;
      for (let retry = 1; retry <= 8; retry += 1) {
        await runClock(wait - 1);
        expect(disk.attempts).toBe(retry);
        await runClock(1);
        expect(disk.attempts).toBe(retry + 1);
        wait = Math.min(wait * 2, RETRY_LONGEST_MS);
      }
      expect(wait).toBe(RETRY_LONGEST_MS);
      // Nothing of it is stored yet; the change is still in memory.
      expect(store.getState().items).toEqual([{ id: 'a', n: 1 }]);
      expect(await storedItems(kind)).toEqual([]);

      // Space comes back: the next try stores the state, without any further change.
      disk.full = false;
      await runClock(wait);
      expect(disk.attempts).toBe(10);
      expect(await storedItems(kind)).toEqual(['a']);
      expect(store.persist.lastError()).toBeNull();
      expect(notices()).toEqual([]);
      // And then no more tries.
      await runClock(RETRY_LONGEST_MS * 4);
      expect(disk.attempts).toBe(10);
    },
  );

  it('a retry refused again does not bring back a notice the user dismissed; a new change refused does', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { disk, backend } = fullDisk('partitioned');
    const store = makeStore(backend);
    await store.persist.whenHydrated();
    store.getState().add({ id: 'a', n: 1 });
    await runClock(0);
    useStorageNoticeStore.getState().dismiss(notices()[0].id);
    await runClock(RETRY_FIRST_MS);
    expect(disk.attempts).toBe(2);
    expect(notices()).toEqual([]);
    store.getState().add({ id: 'b', n: 1 });
    await runClock(0);
    expect(disk.attempts).toBe(3);
    expect(notices()).toEqual([expect.objectContaining({ kind: 'write-failed', storeKey: KEY })]);
  });

  it.each(['key-value', 'partitioned'] as const)(
    '%s: the flush before quitting tries it once more at once, and the quit is told what is still not saved',
    async (kind) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      const { disk, backend } = fullDisk(kind);
      const store = makeStore(backend, { label: 'quit test items' });
      await store.persist.whenHydrated();
      store.getState().add({ id: 'a', n: 1 });
      await runClock(0);
      expect(disk.attempts).toBe(1);

      const whileFull = await window.velmoraBeforeQuit!();
      expect(disk.attempts).toBe(2);
      expect(store.persist.hasUnsavedChanges()).toBe(true);
      expect(whileFull).toContain('Velmora could not save your quit test items: there is not enough free space on the disk where Velmora keeps its data.');
      expect(whileFull).toContain('If you quit now, these changes are lost.');

      // Space is freed just before the quit: the quit's own flush stores it (no timer ran).
      disk.full = false;
      const afterFreeing = await window.velmoraBeforeQuit!();
      expect(disk.attempts).toBe(3);
      expect(afterFreeing ?? '').not.toContain('quit test items');
      expect(store.persist.hasUnsavedChanges()).toBe(false);
      expect(await storedItems(kind)).toEqual(['a']);
    },
  );

  it('changes held back because the stored value could not be read are named at quit', async () => {
    const storage = idb();
    vi.spyOn(storage, 'readParts').mockRejectedValue(new Error('The database is locked.'));
    const store = makeStore(partitioned(storage), { label: 'unreadable test items' });
    await store.persist.rehydrate();
    expect(store.persist.loadState()).toBe('failed');
    expect(store.persist.hasUnsavedChanges()).toBe(false);
    expect((await window.velmoraBeforeQuit!()) ?? '').not.toContain('unreadable test items');

    store.getState().add({ id: 'held', n: 1 });
    expect(store.persist.hasUnsavedChanges()).toBe(true);
    expect(await window.velmoraBeforeQuit!()).toContain('Velmora could not save your unreadable test items: The database is locked.');
  });
});

describe('waiting for one change to be stored', () => {
  it('settles once the save holding the change went through, not waiting for later changes', async () => {
    const storage = idb();
    const store = makeStore(partitioned(storage));
    await store.persist.whenHydrated();
    const realCommit = storage.commitParts.bind(storage);
    const gates: Array<ReturnType<typeof deferred<void>>> = [];
    vi.spyOn(storage, 'commitParts').mockImplementation(async (key, batch) => {
      const gate = deferred<void>();
      gates.push(gate);
      await gate.promise;
      return realCommit(key, batch);
    });
    const settled: string[] = [];
    store.getState().add({ id: 'a', n: 1 });
    const first = store.persist.changeCount();
    void store.persist.whenStored(first).then(() => settled.push('a'));
    await vi.waitFor(() => expect(gates).toHaveLength(1));
    // Made while the first save is being written: it goes with the next save.
    store.getState().add({ id: 'b', n: 1 });
    void store.persist.whenStored(store.persist.changeCount()).then(() => settled.push('b'));
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(settled).toEqual([]);
    gates[0].resolve();
    await vi.waitFor(() => expect(gates).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(settled).toEqual(['a']);
    expect((await databaseEntries()).has(`${KEY}/b`)).toBe(false);
    gates[1].resolve();
    await store.persist.flush();
    expect(settled).toEqual(['a', 'b']);
    // Stored already: at once.
    await store.persist.whenStored(first);
  });

  it('rejects when the save holding the change fails', async () => {
    const storage = idb();
    const store = makeStore(partitioned(storage));
    await store.persist.whenHydrated();
    vi.spyOn(storage, 'commitParts').mockRejectedValueOnce(new Error('Could not save.'));
    store.getState().add({ id: 'a', n: 1 });
    await expect(store.persist.whenStored(store.persist.changeCount())).rejects.toThrow('Could not save.');
    store.getState().add({ id: 'b', n: 1 });
    await store.persist.whenStored(store.persist.changeCount());
    expect((await databaseEntries()).has(`${KEY}/a`)).toBe(true);
  });
});

describe('writes spaced apart', () => {
  // A store whose writes are counted, spaced `spacing` ms apart.
  async function spacedStore(spacing: number) {
    const storage = idb();
    const store = makeStore(partitioned(storage), { writeSpacingMs: spacing });
    await store.persist.whenHydrated();
    const commit = vi.spyOn(storage, 'commitParts');
    return { store, commit };
  }
  const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

  it('take the changes made meanwhile together while nobody waits, and everything is stored in the end', async () => {
    const { store, commit } = await spacedStore(300);
    for (let index = 0; index < 6; index += 1) {
      store.getState().add({ id: `r${index}`, n: index });
      await pause(10);
    }
    // The first write went at once; the five changes since wait for its turn.
    expect(commit).toHaveBeenCalledTimes(1);
    const lazily = store.persist.whenStored(store.persist.changeCount(), { hasten: false });
    await pause(20);
    expect(commit).toHaveBeenCalledTimes(1);
    await lazily;
    expect(commit).toHaveBeenCalledTimes(2);
    expect([...(await databaseEntries()).keys()].filter((key) => key.startsWith(`${KEY}/r`))).toHaveLength(6);
  });

  it('start at once when someone waits for a change to be stored, or for everything', async () => {
    for (const wait of ['whenStored', 'flush'] as const) {
      const { store, commit } = await spacedStore(10_000);
      store.getState().add({ id: 'a', n: 1 });
      await vi.waitFor(() => expect(commit).toHaveBeenCalledTimes(1));
      store.getState().add({ id: 'b', n: 1 });
      await pause(20);
      expect(commit).toHaveBeenCalledTimes(1);
      const started = Date.now();
      await (wait === 'flush' ? store.persist.flush() : store.persist.whenStored(store.persist.changeCount()));
      expect(Date.now() - started).toBeLessThan(2_000);
      expect(commit).toHaveBeenCalledTimes(2);
      expect((await databaseEntries()).has(`${KEY}/b`)).toBe(true);
      freshStorage();
    }
  });
});

describe('before the application quits', () => {
  it('the page settles once every store has written its changes, also when one store fails', async () => {
    const slow = idb();
    const gate = deferred<void>();
    const realCommit = slow.commitParts.bind(slow);
    const slowStore = makeStore(partitioned(slow));
    const failing = idb();
    const failingStore = makeStore(partitioned(failing));
    await Promise.all([slowStore.persist.whenHydrated(), failingStore.persist.whenHydrated()]);
    vi.spyOn(slow, 'commitParts').mockImplementation(async (key, batch) => {
      await gate.promise;
      return realCommit(key, batch);
    });
    vi.spyOn(failing, 'commitParts').mockRejectedValueOnce(new Error('Could not save.'));
    slowStore.getState().add({ id: 'late', n: 1 });
    failingStore.getState().add({ id: 'lost', n: 1 });

    expect(window.velmoraBeforeQuit).toBe(flushForQuit);
    let settled = false;
    const settling = window.velmoraBeforeQuit!().then(() => (settled = true));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(settled).toBe(false);
    gate.resolve();
    await settling;
    expect((await databaseEntries()).has(`${KEY}/late`)).toBe(true);
  });
});

describe('partitioned saves', () => {
  it('write only the parts that changed, in one transaction per batch of changes', async () => {
    const storage = idb();
    const store = makeStore(partitioned(storage));
    await store.persist.whenHydrated();
    for (let index = 0; index < 20; index += 1) store.getState().add({ id: `r${index}`, n: 0 });
    const commit = vi.spyOn(storage, 'commitParts');
    await store.persist.flush();
    expect(commit).toHaveBeenCalledTimes(1);
    expect(commit.mock.calls[0][1].put).toHaveLength(20);

    commit.mockClear();
    store.getState().bump('r7');
    await store.persist.flush();
    expect(commit).toHaveBeenCalledTimes(1);
    expect(commit.mock.calls[0][1]).toEqual({ head: null, put: [[`${KEY}/r7`, '{"id":"r7","n":1}']], remove: [], aside: [] });

    commit.mockClear();
    store.getState().rename('New title');
    await store.persist.flush();
    expect(commit.mock.calls[0][1].put).toEqual([]);
    expect(JSON.parse(commit.mock.calls[0][1].head!)).toMatchObject({ version: 3, fields: { title: 'New title' } });
  });

  it('after a load, a save writes only what changed since the load', async () => {
    const first = makeStore(partitioned());
    await first.persist.whenHydrated();
    first.getState().add({ id: 'a', n: 1 });
    first.getState().add({ id: 'b', n: 1 });
    await first.persist.flush();

    const storage = idb();
    const second = makeStore(partitioned(storage));
    await second.persist.whenHydrated();
    expect(second.getState().items).toEqual([{ id: 'b', n: 1 }, { id: 'a', n: 1 }]);
    const commit = vi.spyOn(storage, 'commitParts');
    second.getState().bump('a');
    await second.persist.flush();
    expect(commit.mock.calls[0][1]).toMatchObject({ head: null, put: [[`${KEY}/a`, '{"id":"a","n":2}']], remove: [] });
  });

  it('reads the whole-state form and rewrites it as a manifest with parts', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { items: [{ id: 'x' }], title: 'Old' }, version: 2 }));
    const store = makeStore(partitioned());
    await store.persist.whenHydrated();
    expect(store.getState().items).toEqual([{ id: 'x', n: 2 }]);
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(KEY) as string)).toEqual({ version: 3, fields: { title: 'Old' }, parts: [`${KEY}/x`] });
    expect(JSON.parse(entries.get(`${KEY}/x`) as string)).toEqual({ id: 'x', n: 2 });
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('a removed record removes its part', async () => {
    const storage = idb();
    const store = createPersistedStore<State & { drop: (id: string) => void }, Persisted>(
      (set) => ({
        items: [{ id: 'a', n: 1 }, { id: 'b', n: 1 }],
        title: 't',
        add: () => undefined,
        bump: () => undefined,
        rename: () => undefined,
        drop: (id) => set((state) => ({ items: state.items.filter((item) => item.id !== id) })),
      }),
      { name: KEY, version: 3, label: 'items', backend: partitioned(storage), partialize: ({ items, title }) => ({ items, title }), check: checkItems },
    );
    await store.persist.whenHydrated();
    store.getState().rename('x');
    store.setState((state) => ({ items: [...state.items] }));
    await store.persist.flush();
    store.getState().drop('a');
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(entries.has(`${KEY}/a`)).toBe(false);
    expect(JSON.parse(entries.get(KEY) as string).parts).toEqual([`${KEY}/b`]);
  });
});

// The records layout, told by changes: a split is the change of the previous one when the same
// ids come in the same order (every record that is another object is a changed part).
function layoutByChanges(): PartitionLayout<Persisted> & { wholeSplits: number } {
  const base = recordListLayout<Persisted>('items', (record) => (record as Item).id);
  let previous: Item[] | null = null;
  const layout = {
    wholeSplits: 0,
    split(state: Persisted) {
      layout.wholeSplits += 1;
      previous = state.items;
      return base.split(state);
    },
    join: base.join,
    splitChanges(state: Persisted): SplitChanges | null {
      const before = previous;
      if (!before || before.length !== state.items.length || before.some((item, index) => item.id !== state.items[index].id)) return null;
      previous = state.items;
      return { fields: { title: state.title }, changed: state.items.filter((item, index) => item !== before[index]).map((item) => ({ name: item.id, value: item })) };
    },
  };
  return layout;
}

describe('partitioned saves told by changes', () => {
  it('write the changed parts under the keys they were written under, the manifest only when it changes, and load back', async () => {
    await putDatabaseEntry(KEY, JSON.stringify({ version: 3, fields: { title: 'T' }, parts: [`${KEY}/a`, `${KEY}/b`] }));
    await putDatabaseEntry(`${KEY}/a`, '{"id":"a","n":1}');
    await putDatabaseEntry(`${KEY}/b`, null);
    const storage = idb();
    const layout = layoutByChanges();
    const store = makeStore({ kind: 'partitioned', storage, layout });
    await store.persist.whenHydrated();
    store.getState().add({ id: 'c', n: 1 });
    store.getState().add({ id: 'b', n: 1 });
    await store.persist.flush();
    const wholeSplits = layout.wholeSplits;

    const commit = vi.spyOn(storage, 'commitParts');
    store.getState().bump('b');
    await store.persist.flush();
    store.getState().bump('a');
    await store.persist.flush();
    // The part of "b" stays next to the unreadable value it may never overwrite.
    expect(commit.mock.calls.map((call) => call[1])).toEqual([
      { head: null, put: [[`${KEY}/b#2`, '{"id":"b","n":2}']], remove: [] },
      { head: null, put: [[`${KEY}/a`, '{"id":"a","n":2}']], remove: [] },
    ]);
    expect(layout.wholeSplits).toBe(wholeSplits);

    commit.mockClear();
    store.getState().rename('Renamed');
    await store.persist.flush();
    expect(commit.mock.calls[0][1].put).toEqual([]);
    expect(JSON.parse(commit.mock.calls[0][1].head!)).toEqual({
      version: 3,
      fields: { title: 'Renamed' },
      parts: [`${KEY}/b#2`, `${KEY}/c`, `${KEY}/a`],
      kept: [`${KEY}/b`],
    });

    // After a failed save the next one compares the whole split, so the part that failed is written.
    commit.mockClear();
    commit.mockRejectedValueOnce(new Error('Could not save.'));
    store.getState().bump('c');
    await expect(store.persist.flush()).rejects.toThrow('Could not save.');
    store.getState().bump('a');
    await store.persist.flush();
    expect(commit.mock.calls[1][1].put).toEqual([
      [`${KEY}/c`, '{"id":"c","n":2}'],
      [`${KEY}/a`, '{"id":"a","n":3}'],
    ]);
    expect(layout.wholeSplits).toBe(wholeSplits + 1);

    const entries = await databaseEntries();
    expect(entries.get(`${KEY}/b`)).toBeNull();
    const reloaded = makeStore(partitioned());
    await reloaded.persist.whenHydrated();
    expect(reloaded.getState()).toMatchObject({ title: 'Renamed', items: [{ id: 'b', n: 2 }, { id: 'c', n: 2 }, { id: 'a', n: 3 }] });
  });
});
