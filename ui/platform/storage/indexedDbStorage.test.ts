import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PERSISTED_STATE_STORE, PERSISTENT_DATABASE_NAME, PERSISTENT_DATABASE_VERSION, openPersistentDatabase } from './database';
import { campaignStorage, createIndexedDbStorage, deliveryReportsStorage } from './indexedDbStorage';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../../testing/storage';

beforeEach(() => freshStorage());
afterEach(() => vi.restoreAllMocks());

describe('the persistent database', () => {
  it('is created with its one object store on first use', async () => {
    await campaignStorage.setItem('velmora-campaign-storage', 'x');
    const databases = await indexedDB.databases();
    expect(databases).toEqual([{ name: PERSISTENT_DATABASE_NAME, version: PERSISTENT_DATABASE_VERSION }]);
    const open = indexedDB.open(PERSISTENT_DATABASE_NAME);
    const db = await new Promise<IDBDatabase>((resolve) => (open.onsuccess = () => resolve(open.result)));
    expect([...db.objectStoreNames]).toEqual([PERSISTED_STATE_STORE]);
    db.close();
  });

  it('is opened once for the page and let go when another connection deletes it', async () => {
    const open = vi.spyOn(indexedDB, 'open');
    await campaignStorage.setItem('velmora-campaign-storage', 'x');
    await deliveryReportsStorage.setItem('velmora-delivery-reports', 'y');
    await expect(campaignStorage.getItem('velmora-campaign-storage')).resolves.toBe('x');
    expect(open).toHaveBeenCalledTimes(1);
    // The kept connection closes for the deletion instead of holding it up.
    await new Promise<void>((resolve, reject) => {
      const deletion = indexedDB.deleteDatabase(PERSISTENT_DATABASE_NAME);
      deletion.onsuccess = () => resolve();
      deletion.onerror = () => reject(deletion.error);
      deletion.onblocked = () => reject(new Error('blocked'));
    });
    await expect(campaignStorage.getItem('velmora-campaign-storage')).resolves.toBeNull();
    await campaignStorage.setItem('velmora-campaign-storage', 'z');
    await expect(campaignStorage.getItem('velmora-campaign-storage')).resolves.toBe('z');
    expect(open).toHaveBeenCalledTimes(2);
  });

  it('is left alone by an adapter given a database of its own', async () => {
    const texts = { open: 'open failed', read: 'read failed', write: 'write failed', remove: 'remove failed' };
    const apart = createIndexedDbStorage({ ownKey: 'apart', legacy: 'move', database: 'velmora-apart', texts });
    await apart.commitParts('apart', { head: 'manifest', put: [['apart/a', 'part']], remove: [] });
    await expect(databaseEntries()).resolves.toEqual(new Map());
    await expect(apart.readPartTexts(['apart/a'])).resolves.toEqual({ texts: new Map([['apart/a', 'part']]), unreadable: new Set() });
    await expect(apart.getItem('apart')).resolves.toBe('manifest');
    const names = (await indexedDB.databases()).map((database) => database.name).sort();
    expect(names).toEqual([PERSISTENT_DATABASE_NAME, 'velmora-apart'].sort());
  });
});

describe.each([
  ['campaignStorage', campaignStorage, 'velmora-campaign-storage'],
  ['deliveryReportsStorage', deliveryReportsStorage, 'velmora-delivery-reports'],
])('%s', (_name, storage, key) => {
  it('reads null when neither storage has the key', async () => {
    await expect(storage.getItem(key)).resolves.toBeNull();
  });

  it('writes and reads the database, and setItem of its own key drops the key-value item', async () => {
    localStorage.setItem(key, 'old');
    localStorage.setItem('other', 'kept');
    await storage.setItem(key, 'new');
    await storage.setItem('other', 'in database');
    await expect(storage.getItem(key)).resolves.toBe('new');
    expect(localStorage.getItem(key)).toBeNull();
    expect(localStorage.getItem('other')).toBe('kept');
  });

  it('reads a value that is not a string as absent', async () => {
    await putDatabaseEntry(key, { state: {} });
    await expect(storage.getItem(key)).resolves.toBeNull();
  });

  it('removeItem deletes the entry, its parts and the key-value item', async () => {
    await storage.commitParts(key, { head: '{}', put: [[`${key}/a`, '1']], remove: [] });
    await putDatabaseEntry(`${key}:kept-aside:x`, 'aside');
    localStorage.setItem(key, 'legacy');
    await storage.removeItem(key);
    expect([...(await databaseEntries()).keys()]).toEqual([`${key}:kept-aside:x`]);
    expect(localStorage.getItem(key)).toBeNull();
  });

  it('keeps a value aside under a derived key that is free', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-01T10:00:00.000Z'));
    try {
      const first = await storage.keepAside(key, 'bad one');
      const second = await storage.keepAside(key, 'bad two');
      expect(first).toBe(`${key}:kept-aside:2025-03-01T10:00:00.000Z`);
      expect(second).toBe(`${key}:kept-aside:2025-03-01T10:00:00.000Z-2`);
      const entries = await databaseEntries();
      expect(entries.get(first)).toBe('bad one');
      expect(entries.get(second)).toBe('bad two');
    } finally {
      vi.useRealTimers();
    }
  });

  it('commits a batch of parts in one transaction and reads them back through the manifest', async () => {
    const manifest = JSON.stringify({ version: 1, fields: {}, parts: [`${key}/a`, `${key}/b`] });
    await storage.commitParts(key, { head: manifest, put: [[`${key}/a`, '"A"'], [`${key}/b`, '"B"'], [`${key}/stale`, '0']], remove: [] });
    await storage.commitParts(key, { head: null, put: [[`${key}/b`, '"B2"']], remove: [`${key}/stale`] });
    const read = await storage.readParts(key);
    expect(read.head).toBe(manifest);
    expect(read.parts).toEqual(new Map([[`${key}/a`, '"A"'], [`${key}/b`, '"B2"']]));
    expect((await databaseEntries()).has(`${key}/stale`)).toBe(false);
  });

  it('writes nothing of a batch whose transaction fails', async () => {
    await storage.commitParts(key, { head: 'h1', put: [[`${key}/a`, '1']], remove: [] });
    // A key that IndexedDB refuses (an object is not a valid key) aborts the whole transaction.
    const bad = { head: 'h2', put: [[`${key}/a`, '2'], [{} as unknown as string, 'x']] as Array<[string, string]>, remove: [] };
    await expect(storage.commitParts(key, bad)).rejects.toThrow();
    const entries = await databaseEntries();
    expect(entries.get(key)).toBe('h1');
    expect(entries.get(`${key}/a`)).toBe('1');
  });

  it('moves the head and every part aside into one derived entry', async () => {
    await storage.commitParts(key, { head: 'not json', put: [[`${key}/a`, '1']], remove: [] });
    const derived = await storage.moveAside(key);
    const entries = await databaseEntries();
    expect([...entries.keys()]).toEqual([derived]);
    expect(JSON.parse(entries.get(derived!) as string)).toEqual({ entries: { [key]: 'not json', [`${key}/a`]: '1' } });
    await expect(storage.moveAside(key)).resolves.toBeNull();
  });

  it('passes on a failure to open the database with the platform error or its own text', async () => {
    vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw new Error('quota gone');
    });
    await expect(storage.getItem(key)).rejects.toThrow('quota gone');
    vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw {};
    });
    await expect(storage.setItem(key, 'x')).rejects.toThrow(/^Could not open Velmora (campaign|delivery) storage\.$/);
  });
});

describe('legacy key-value items', () => {
  it('campaignStorage copies the item into the database and leaves it until the next write', async () => {
    localStorage.setItem('velmora-campaign-storage', '{"state":{"campaigns":[]},"version":7}');
    await expect(campaignStorage.getItem('velmora-campaign-storage')).resolves.toBe('{"state":{"campaigns":[]},"version":7}');
    expect((await databaseEntries()).get('velmora-campaign-storage')).toBe('{"state":{"campaigns":[]},"version":7}');
    expect(localStorage.getItem('velmora-campaign-storage')).not.toBeNull();
    await campaignStorage.setItem('velmora-campaign-storage', 'next');
    expect(localStorage.getItem('velmora-campaign-storage')).toBeNull();
  });

  it('deliveryReportsStorage moves the item into the database', async () => {
    localStorage.setItem('velmora-delivery-reports', 'reports');
    await expect(deliveryReportsStorage.getItem('velmora-delivery-reports')).resolves.toBe('reports');
    expect(localStorage.getItem('velmora-delivery-reports')).toBeNull();
    expect((await databaseEntries()).get('velmora-delivery-reports')).toBe('reports');
  });

  it('a failed copy rejects for campaigns and is logged and read as nothing for delivery reports', async () => {
    localStorage.setItem('velmora-campaign-storage', 'c');
    localStorage.setItem('velmora-delivery-reports', 'd');
    // The reads succeed; the writes that copy the items fail.
    const connection = await openPersistentDatabase('open failed');
    const prototype = Object.getPrototypeOf(connection) as IDBDatabase;
    connection.close();
    const transaction = prototype.transaction;
    vi.spyOn(prototype, 'transaction').mockImplementation(function (this: IDBDatabase, names, mode, options) {
      if (mode === 'readwrite') throw new Error('disk full');
      return transaction.call(this, names, mode, options);
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(campaignStorage.getItem('velmora-campaign-storage')).rejects.toThrow('disk full');
    await expect(deliveryReportsStorage.getItem('velmora-delivery-reports')).resolves.toBeNull();
    expect(log).toHaveBeenCalledWith('Velmora could not migrate legacy delivery reports:', expect.objectContaining({ message: 'disk full' }));
    expect(localStorage.getItem('velmora-delivery-reports')).toBe('d');
  });

  it('readParts copies a legacy item the same way', async () => {
    localStorage.setItem('velmora-campaign-storage', 'whole');
    await expect(campaignStorage.readParts('velmora-campaign-storage')).resolves.toEqual({ head: 'whole', parts: new Map(), unreadable: new Set(), orphans: new Map() });
    expect((await databaseEntries()).get('velmora-campaign-storage')).toBe('whole');
  });
});
