// How the contact store is kept in the database:
//
//   "velmora-contact-storage"            the manifest (version, part names)
//   "velmora-contact-storage/lists"      every contact list, as one list of records
//   "velmora-contact-storage/chunk-<n>"  up to CONTACT_CHUNK_SIZE contacts, as a list of records
//
// Chunks are counted from the end of the contacts (the oldest), and new contacts go to the front,
// so an import or a single new contact writes only the front chunks, and a change of one contact
// writes only its chunk. The records keep the shape they have in the store.

import { chunkedListLayout, chunksNewestFirst, type PartitionLayout } from '../platform/storage';
import type { ContactPersistedState } from './migration';

// Measured in the web view with 50,000 contacts: chunks of 500 save in about 1 s and load in about
// 1 s, chunks of 100 take about twice as long for both (a part costs more than its size), and
// the save of one changed contact costs about the same with either.
export const CONTACT_CHUNK_SIZE = 500;
export const LISTS_PART = 'lists';

export function contactsLayout(chunkSize: number = CONTACT_CHUNK_SIZE): PartitionLayout<ContactPersistedState> {
  const contacts = chunkedListLayout<ContactPersistedState>('contacts', chunkSize);
  return {
    split(state) {
      const split = contacts.split(state);
      const { lists, ...fields } = split.fields;
      return { fields, parts: [{ name: LISTS_PART, value: Array.isArray(lists) ? lists : [] }, ...split.parts] };
    },
    join(fields, parts, reject) {
      let lists: unknown;
      const chunks = [];
      for (const part of parts) {
        if (part.name !== LISTS_PART) {
          if (/^chunk-(0|[1-9]\d*)$/.test(part.name)) chunks.push(part);
          else reject(part, `The stored part "${part.name}" is not a chunk of contacts.`);
          continue;
        }
        if (Array.isArray(part.value)) lists = part.value;
        else reject(part, `The stored part "${part.name}" is not a list of contact lists.`);
      }
      const joined = contacts.join(fields, chunks, reject);
      return lists === undefined ? joined : { ...joined, lists };
    },
    recoverOrder: chunksNewestFirst,
  };
}
