// Where the contacts live: the interface layer's IndexedDB database, under the store's own key, as
// a manifest, the lists and the contacts in chunks (contactsLayout.ts).
//
// An older release kept them under the same key in the web view's localStorage. On the first load
// that value is copied into the database and then removed from localStorage (where it used up the
// quota every other store shares). Should the copy fail, the load fails: the value stays where it
// is, and the store holds its changes back instead of starting empty and, with its first save,
// forgetting the contacts that were never copied.

import { createIndexedDbStorage, type IndexedDbStateStorage } from '../platform/storage';
import { CONTACT_STORAGE_KEY } from './types';

export function createContactStorage(ownKey: string = CONTACT_STORAGE_KEY): IndexedDbStateStorage {
  return createIndexedDbStorage({
    ownKey,
    legacy: 'adopt',
    texts: {
      open: 'Could not open Velmora contact storage.',
      read: 'Could not read Velmora contact storage.',
      write: 'Could not save Velmora contact storage.',
      remove: 'Could not remove Velmora contact storage.',
    },
  });
}

export const contactStorage: IndexedDbStateStorage = createContactStorage();
