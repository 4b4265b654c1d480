// The key-value adapters over the "persisted-state" object store. Each adapter owns one key: the
// campaign adapter "velmora-campaign-storage", the delivery-report adapter
// "velmora-delivery-reports". Besides the three text operations they can keep one store's data
// as a manifest and parts (manifest.ts describes the layout) and set unreadable values aside.

import { asText, failure, runTransaction, type TransactionTexts } from './database';
import { keptAsideKey } from './keptAside';
import { partPrefixRange, readManifest } from './manifest';
import { inSlices, isPackedText, packText, shouldPack, unpackText } from './packedText';

export interface AdapterTexts {
  open: string;
  read: string;
  write: string;
  remove: string;
}

export interface PartitionedRead {
  // The text under the store's key (a manifest or a whole-state text), or null.
  head: string | null;
  // When the head is a manifest: the text of each listed part, null when missing or not a string.
  parts: Map<string, string | null>;
  // Keys that are stored but whose value is not a string: damaged bytes read back as null.
  unreadable: Set<string>;
  // When the head is not a manifest: every "<key>/" entry there is (text, or null when unreadable),
  // so that a store whose head was damaged can be rebuilt from its parts.
  orphans: Map<string, string | null>;
  // Parts of the manifest left unread (the read was asked to defer them): read later with
  // `readPartTexts`.
  deferred?: Set<string>;
}

export interface AsideEntry {
  // The key the value came from; the derived key is made from it.
  from: string;
  text: string;
}

export interface PartsBatch {
  // New manifest text, or null to leave the head as it is.
  head: string | null;
  put: Array<[key: string, text: string]>;
  remove: string[];
  aside?: AsideEntry[];
}

export interface IndexedDbStateStorage {
  readonly ownKey: string;
  getItem(key: string): Promise<string | null>;
  setItem(key: string, text: string): Promise<void>;
  removeItem(key: string): Promise<void>;
  // Copies `text` to a free derived key and resolves with that key.
  keepAside(key: string, text: string): Promise<string>;
  // `defer` names (full keys) of the manifest's parts that are not read now.
  readParts(key: string, defer?: (name: string) => boolean): Promise<PartitionedRead>;
  // The texts of the given parts in one read-only transaction (null: missing, or not a string),
  // and which of them hold a value that is not a string. Packed texts are unpacked, unless
  // `asStored` asks for them as they are (to unpack one at a time, each just before its use).
  readPartTexts(names: readonly string[], options?: { asStored?: boolean }): Promise<{ texts: Map<string, string | null>; unreadable: Set<string> }>;
  // Writes one batch in one transaction; resolves with the derived keys of `aside`, in order.
  commitParts(key: string, batch: PartsBatch): Promise<string[]>;
  // Moves the head and every "<key>/" entry into one derived key holding
  // {"entries": {"<key>": text, "<key>/<name>": text, ...}}; resolves with it (null: nothing stored).
  moveAside(key: string): Promise<string | null>;
}

export interface IndexedDbStorageOptions {
  ownKey: string;
  texts: AdapterTexts;
  // "copy": a key-value item found while the database lacks the key is copied in and stays until
  // the next setItem. "move": it is copied in and removed; a failed copy is logged and reads as null.
  // "adopt": it is copied in, and once the database holds it the item is removed (it used up the
  // quota every key-value store shares); a failed copy fails the read, and the item stays.
  legacy: 'copy' | 'move' | 'adopt';
  legacyFailureLog?: string;
  // Turns a key-value item of an older release into the text the store reads (for an item that
  // was not in the persisted store format).
  legacyText?: (text: string) => string;
  // The IndexedDB database to use instead of the application's one (benchmarks that keep stores
  // of different sizes in files of their own).
  database?: string;
  // Store large part texts packed (packedText.ts). Packed texts are read back by every adapter.
  packParts?: boolean;
}

// The texts of `stored` as they were written: packed ones unpacked. A packed value that cannot be
// unpacked is handed on as stored, so that the store finds it unreadable and sets it aside whole.
async function unpackAll(stored: Map<string, string | null>): Promise<void> {
  const packed = [...stored].filter((entry): entry is [string, string] => entry[1] !== null && isPackedText(entry[1]));
  await inSlices(packed, async ([key, text]) => {
    try {
      stored.set(key, await unpackText(text));
    } catch (error) {
      console.warn(`[Velmora] The stored part "${key}" could not be unpacked.`, error);
    }
  });
}

function keyValueStorage(): Storage {
  return window.localStorage;
}

// Finds the first free derived key for `from` inside the running transaction, then puts `text` there.
function putAside(store: IDBObjectStore, from: string, text: string, at: Date, done: (key: string) => void, attempt = 1): void {
  const candidate = keptAsideKey(from, at, attempt);
  const probe = store.count(candidate);
  probe.onsuccess = () => {
    if (probe.result === 0) {
      store.put(text, candidate);
      done(candidate);
    } else {
      putAside(store, from, text, at, done, attempt + 1);
    }
  };
}

export function createIndexedDbStorage(options: IndexedDbStorageOptions): IndexedDbStateStorage {
  const { ownKey, texts } = options;
  const transact = <T>(mode: IDBTransactionMode, transactionTexts: TransactionTexts, body: (store: IDBObjectStore) => () => T) =>
    runTransaction(mode, transactionTexts, body, options.database);
  const readTexts: TransactionTexts = { open: texts.open, failed: texts.read };
  const writeTexts: TransactionTexts = { open: texts.open, failed: texts.write };
  const removeTexts: TransactionTexts = { open: texts.open, failed: texts.remove };

  const readDatabase = (key: string) =>
    transact('readonly', readTexts, (store) => {
      const request = store.get(key);
      return () => asText(request.result);
    });

  const writeDatabase = (key: string, text: string) =>
    transact('readwrite', writeTexts, (store) => {
      store.put(text, key);
      return () => undefined;
    });

  const forgetKeyValueItem = (key: string) => {
    if (key !== ownKey) return;
    try {
      keyValueStorage().removeItem(key);
    } catch {
      // The database holds the key now, so the item is never read again.
    }
  };

  const readLegacy = async (key: string): Promise<string | null> => {
    if (options.legacy === 'copy' || options.legacy === 'adopt') {
      const item = keyValueStorage().getItem(key);
      if (item === null) return null;
      const legacy = options.legacyText && key === ownKey ? options.legacyText(item) : item;
      await writeDatabase(key, legacy);
      return legacy;
    }
    let legacy: string | null = null;
    try {
      legacy = keyValueStorage().getItem(key);
      if (legacy === null) return null;
      await writeDatabase(key, legacy);
      keyValueStorage().removeItem(key);
      return legacy;
    } catch (error) {
      console.error(options.legacyFailureLog ?? 'Velmora could not migrate legacy storage:', error);
      return null;
    }
  };

  // The database holds `head` now; the same text in the key-value storage is a copy of it (a
  // different one is left alone: an older release may have written it since).
  const dropAdoptedItem = (key: string, head: string | null) => {
    if (options.legacy !== 'adopt' || key !== ownKey || head === null) return;
    try {
      const item = keyValueStorage().getItem(key);
      if (item === null) return;
      if ((options.legacyText ? options.legacyText(item) : item) === head) keyValueStorage().removeItem(key);
    } catch {
      // Never read again while the database holds the key; the next save removes it.
    }
  };

  const getItem = async (key: string): Promise<string | null> => {
    const text = await readDatabase(key);
    return text !== null ? text : readLegacy(key);
  };

  return {
    ownKey,
    getItem,
    async setItem(key, text) {
      await writeDatabase(key, text);
      forgetKeyValueItem(key);
    },
    async removeItem(key) {
      await transact('readwrite', removeTexts, (store) => {
        store.delete(key);
        const [lower, upper] = partPrefixRange(key);
        store.delete(IDBKeyRange.bound(lower, upper, false, true));
        return () => undefined;
      });
      try {
        keyValueStorage().removeItem(key);
      } catch (error) {
        throw failure(error, texts.remove);
      }
    },
    async keepAside(key, text) {
      const at = new Date();
      return transact('readwrite', writeTexts, (store) => {
        let derived = '';
        putAside(store, key, text, at, (found) => (derived = found));
        return () => derived;
      });
    },
    async readPartTexts(names, options) {
      const read = await transact('readonly', readTexts, (store) => {
        const texts = new Map<string, string | null>();
        const unreadable = new Set<string>();
        for (const name of names) {
          const request = store.get(name);
          request.onsuccess = () => {
            const text = asText(request.result);
            texts.set(name, text);
            if (text === null && request.result !== undefined) unreadable.add(name);
          };
        }
        return () => ({ texts, unreadable });
      });
      if (!options?.asStored) await unpackAll(read.texts);
      return read;
    },
    async readParts(key, defer) {
      const read = await transact('readonly', readTexts, (store) => {
        const result: PartitionedRead = { head: null, parts: new Map(), unreadable: new Set(), orphans: new Map() };
        const headRequest = store.get(key);
        // A value that is there but reads as something other than a string.
        const noteUnreadable = (name: string) => {
          const probe = store.count(name);
          probe.onsuccess = () => {
            if (probe.result > 0) result.unreadable.add(name);
          };
        };
        headRequest.onsuccess = () => {
          result.head = asText(headRequest.result);
          if (result.head === null) noteUnreadable(key);
          const manifest = readManifest(key, result.head);
          if (!manifest) {
            const [lower, upper] = partPrefixRange(key);
            const range = IDBKeyRange.bound(lower, upper, false, true);
            const keysRequest = store.getAllKeys(range);
            const valuesRequest = store.getAll(range);
            valuesRequest.onsuccess = () =>
              keysRequest.result.forEach((entryKey, index) => {
                const text = asText(valuesRequest.result[index]);
                result.orphans.set(String(entryKey), text);
                if (text === null) result.unreadable.add(String(entryKey));
              });
            return;
          }
          for (const name of manifest.parts) {
            if (defer?.(name)) {
              (result.deferred ??= new Set()).add(name);
              continue;
            }
            const partRequest = store.get(name);
            partRequest.onsuccess = () => {
              const text = asText(partRequest.result);
              result.parts.set(name, text);
              if (text === null) noteUnreadable(name);
            };
          }
        };
        return () => result;
      });
      if (read.head !== null || read.orphans.size > 0 || read.unreadable.has(key)) {
        await unpackAll(read.parts);
        await unpackAll(read.orphans);
        dropAdoptedItem(key, read.head);
        return read;
      }
      const head = await readLegacy(key);
      dropAdoptedItem(key, head);
      return { head, parts: new Map(), unreadable: new Set(), orphans: new Map() };
    },
    async commitParts(key, batch) {
      const at = new Date();
      const [partPrefix] = partPrefixRange(key);
      const put = options.packParts
        ? await inSlices(batch.put, async ([name, text]): Promise<[string, string]> =>
          name.startsWith(partPrefix) && shouldPack(text) ? [name, await packText(text)] : [name, text])
        : batch.put;
      const derived = await transact('readwrite', writeTexts, (store) => {
        const keys: string[] = [];
        const aside = batch.aside ?? [];
        const putNext = (index: number) => {
          if (index >= aside.length) return;
          putAside(store, aside[index].from, aside[index].text, at, (found) => {
            keys.push(found);
            putNext(index + 1);
          });
        };
        putNext(0);
        for (const name of batch.remove) store.delete(name);
        for (const [name, text] of put) store.put(text, name);
        if (batch.head !== null) store.put(batch.head, key);
        return () => keys;
      });
      forgetKeyValueItem(key);
      return derived;
    },
    async moveAside(key) {
      const at = new Date();
      return transact('readwrite', writeTexts, (store) => {
        let derived: string | null = null;
        const [lower, upper] = partPrefixRange(key);
        const range = IDBKeyRange.bound(lower, upper, false, true);
        const headRequest = store.get(key);
        const keysRequest = store.getAllKeys(range);
        const valuesRequest = store.getAll(range);
        valuesRequest.onsuccess = () => {
          const entries: Record<string, unknown> = {};
          if (headRequest.result !== undefined) entries[key] = headRequest.result;
          keysRequest.result.forEach((entryKey, index) => (entries[String(entryKey)] = valuesRequest.result[index]));
          if (Object.keys(entries).length === 0) return;
          store.delete(key);
          store.delete(range);
          putAside(store, key, JSON.stringify({ entries }), at, (found) => (derived = found));
        };
        return () => derived;
      });
    },
  };
}

export const campaignStorage = createIndexedDbStorage({
  ownKey: 'velmora-campaign-storage',
  legacy: 'copy',
  texts: {
    open: 'Could not open Velmora campaign storage.',
    read: 'Could not read Velmora campaign storage.',
    write: 'Could not save Velmora campaign storage.',
    remove: 'Could not remove Velmora campaign storage.',
  },
});

export const deliveryReportsStorage = createIndexedDbStorage({
  ownKey: 'velmora-delivery-reports',
  legacy: 'move',
  // Chunks of records of one campaign repeat most of their text.
  packParts: true,
  legacyFailureLog: 'Velmora could not migrate legacy delivery reports:',
  texts: {
    open: 'Could not open Velmora delivery storage.',
    read: 'Could not read Velmora delivery storage.',
    write: 'Could not save Velmora delivery storage.',
    remove: 'Could not remove Velmora delivery storage.',
  },
});
