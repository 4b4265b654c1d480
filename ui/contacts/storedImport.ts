// An import into the contact store together with when it is stored: the dialogs call an import
// complete only once its contacts are in the database, since a crash before that loses them.

import { storageFailureInWords, type PersistedStore } from '../platform/storage';
import type { DataFolderSpace } from '../platform/shell';
import type { ContactStoreState } from './contactStore';
import type { ContactImportResult, ContactImportRow, ContactSource } from './types';

export interface StoredImport {
  result: ContactImportResult;
  // Settles once the import is stored; rejects with the store's error when the save holding it
  // failed (the store keeps trying to save it).
  stored: Promise<void>;
  // Calls `listener` once the import is stored after all, by a later save; returns its removal.
  onceStored(listener: () => void): () => void;
}

export function importAndStore(
  store: PersistedStore<ContactStoreState>,
  rows: readonly ContactImportRow[],
  listId: string | null,
  source: ContactSource,
): StoredImport {
  const result = store.getState().importContacts(rows, listId, source);
  const { persist } = store;
  const change = persist.changeCount();
  return {
    result,
    stored: persist.whenStored(change),
    onceStored(listener) {
      let done = false;
      const check = () => {
        if (done || !persist.isStored(change)) return;
        done = true;
        stop();
        listener();
      };
      const stop = persist.onStored(check);
      check();
      return () => {
        done = true;
        stop();
      };
    },
  };
}

function errorText(error: unknown): string | null {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : null;
}

// What an import dialog says when the import could not be stored, given the room left where the
// data is kept (when known).
export function importNotSavedMessage(error: unknown, space: DataFolderSpace | null = null): string {
  return (
    `Velmora could not save this import: ${storageFailureInWords(errorText(error), space)} ` +
    'The contacts stay in this window, and Velmora keeps trying to save them; if you quit before they are saved, they are lost.'
  );
}
