// Helpers for tests of persisted stores: a fresh in-memory database and key-value storage, and
// direct access to the database's entries.
import { IDBFactory } from 'fake-indexeddb';
import { PERSISTED_STATE_STORE, openPersistentDatabase } from '../platform/storage/database';

export function freshStorage(): void {
  (globalThis as { indexedDB: IDBFactory }).indexedDB = new IDBFactory();
  window.localStorage.clear();
}

export async function databaseEntries(): Promise<Map<string, unknown>> {
  const db = await openPersistentDatabase('open failed');
  try {
    return await new Promise((resolve, reject) => {
      const store = db.transaction(PERSISTED_STATE_STORE, 'readonly').objectStore(PERSISTED_STATE_STORE);
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onsuccess = () => resolve(new Map(keys.result.map((key, index) => [String(key), values.result[index]])));
      values.onerror = () => reject(values.error);
    });
  } finally {
    db.close();
  }
}

export async function putDatabaseEntry(key: string, value: unknown): Promise<void> {
  const db = await openPersistentDatabase('open failed');
  try {
    await new Promise<void>((resolve, reject) => {
      const transaction = db.transaction(PERSISTED_STATE_STORE, 'readwrite');
      transaction.objectStore(PERSISTED_STATE_STORE).put(value, key);
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    db.close();
  }
}

export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (error: unknown) => void } {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}
