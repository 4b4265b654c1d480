// The web view's string key-value storage (localStorage) as a synchronous adapter with the same
// operations as the database adapters. Most stores keep their whole state here under one key.

import { keptAsideKey } from './keptAside';

export interface SyncTextStorage {
  getItem(key: string): string | null;
  setItem(key: string, text: string): void;
  removeItem(key: string): void;
  // Copies `text` to a free derived key and returns that key.
  keepAside(key: string, text: string): string;
}

export function createKeyValueStorage(storage: () => Storage): SyncTextStorage {
  return {
    getItem: (key) => storage().getItem(key),
    setItem: (key, text) => storage().setItem(key, text),
    removeItem: (key) => storage().removeItem(key),
    keepAside(key, text) {
      const target = storage();
      const at = new Date();
      for (let attempt = 1; ; attempt += 1) {
        const candidate = keptAsideKey(key, at, attempt);
        if (target.getItem(candidate) === null) {
          target.setItem(candidate, text);
          return candidate;
        }
      }
    },
  };
}

export const keyValueStateStorage: SyncTextStorage = createKeyValueStorage(() => window.localStorage);
