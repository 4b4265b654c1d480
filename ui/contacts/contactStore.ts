// The application's recipients and named audience lists, kept in the database in chunks
// (contactsLayout.ts): every action that changes them is saved at once, writing only the chunks
// it changed; a refused action writes nothing. Each action hands the store a function of the state
// (ids and the time fixed beforehand), so a change made while the stored value is loading, or could
// not be read, is replayed over it once it is there.

import { createPersistedStore, type PersistBackend, type PersistedStore } from '../platform/storage';
import { contactStorage } from './contactStorage';
import { contactsLayout } from './contactsLayout';
import { planImport } from './importContacts';
import { checkContactState, migrateContactState, type ContactPersistedState } from './migration';
import { positionOfId, positionsOfAddress, replaceContacts } from './contactIndex';
import {
  addressProblem,
  contactFields,
  createContactId,
  createListId,
  listFields,
  newContact,
  newList,
  normalizeAddress,
  sameListName,
} from './rules';
import {
  CONTACT_STORAGE_KEY,
  CONTACT_STORAGE_VERSION,
  type Contact,
  type ContactActionResult,
  type ContactImportResult,
  type ContactImportRow,
  type ContactInput,
  type ContactListActionResult,
  type ContactListInput,
  type ContactListUpdateResult,
  type ContactReplyDetails,
  type ContactSource,
  type ContactStatus,
  type ContactUpdateResult,
} from './types';

export interface ContactStoreState extends ContactPersistedState {
  addContact: (input: ContactInput) => ContactActionResult;
  updateContact: (id: string, input: ContactInput) => ContactUpdateResult;
  deleteContact: (id: string) => void;
  deleteContacts: (ids: readonly string[]) => void;
  updateContactStatus: (id: string, status: ContactStatus) => void;
  // The same change for many contacts at once, saved once (the bulk status change).
  updateContactsStatus: (ids: readonly string[], status: ContactStatus) => void;
  markContactBouncedByEmail: (address: string) => number;
  markContactRepliedByEmail: (address: string, details: ContactReplyDetails) => number;
  addContactsToList: (ids: readonly string[], listId: string) => void;
  removeContactsFromList: (ids: readonly string[], listId: string) => void;
  createList: (input: ContactListInput) => ContactListActionResult;
  updateList: (id: string, input: ContactListInput) => ContactListUpdateResult;
  deleteList: (id: string) => void;
  importContacts: (rows: readonly ContactImportRow[], listId?: string | null, source?: ContactSource) => ContactImportResult;
  clearAllContacts: () => void;
}

function optionalText(value: string): string | undefined {
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
}

function withReply(contact: Contact, details: ContactReplyDetails, at: string): Contact {
  const { lastReplySubject: _subject, lastReplyPreview: _preview, ...rest } = contact;
  const subject = optionalText(typeof details.subject === 'string' ? details.subject : '');
  const preview = optionalText(typeof details.preview === 'string' ? details.preview : '');
  return {
    ...rest,
    status: 'blocked',
    hasReplied: true,
    lastRepliedAt: details.repliedAt,
    ...(subject !== undefined ? { lastReplySubject: subject } : {}),
    ...(preview !== undefined ? { lastReplyPreview: preview } : {}),
    suppressionReason: 'replied',
    updatedAt: at,
  };
}

export function contactDatabaseBackend(storage = contactStorage, chunkSize?: number): PersistBackend<ContactPersistedState> {
  return { kind: 'partitioned', storage, layout: contactsLayout(chunkSize) };
}

export function createContactStore(backend: PersistBackend<ContactPersistedState> = contactDatabaseBackend()): PersistedStore<ContactStoreState> {
  return createPersistedStore<ContactStoreState, ContactPersistedState>(
    (set) => {
      // Changes every contact of the normalised `address`; the number changed.
      const changeByAddress = (address: string, change: (contact: Contact) => Contact): number => {
        const wanted = normalizeAddress(address);
        if (wanted === '') return 0;
        let count = 0;
        set((state) => {
          const positions = positionsOfAddress(state.contacts, wanted);
          count = positions.length;
          if (count === 0) return state;
          const changes = new Map<number, Contact>();
          for (const position of positions) changes.set(position, change(state.contacts[position]));
          return { contacts: replaceContacts(state.contacts, changes) };
        });
        return count;
      };

      // Changes the named contacts (unknown ids are ignored); nothing is written when none changes.
      const changeByIds = (ids: readonly string[], change: (contact: Contact) => Contact | null) =>
        set((state) => {
          const changes = new Map<number, Contact>();
          for (const id of new Set(ids)) {
            const position = positionOfId(state.contacts, id);
            if (position < 0) continue;
            const changed = change(state.contacts[position]);
            if (changed) changes.set(position, changed);
          }
          return changes.size === 0 ? state : { contacts: replaceContacts(state.contacts, changes) };
        });

      return {
        contacts: [],
        lists: [],

        addContact(input) {
          const now = new Date();
          const at = now.toISOString();
          const fields = contactFields(input);
          let result: ContactActionResult = { success: false, error: 'Contact could not be saved.' };
          set((state) => {
            const problem =
              addressProblem(fields.email) ??
              (positionsOfAddress(state.contacts, fields.email).length > 0 ? 'A contact with this email already exists.' : null);
            if (problem) {
              result = { success: false, error: problem };
              return state;
            }
            const contact = newContact(fields, createContactId(now.getTime(), { has: (id) => positionOfId(state.contacts, id) >= 0 }), 'manual', at);
            result = { success: true, contact };
            return { contacts: [contact, ...state.contacts] };
          });
          return result;
        },

        updateContact(id, input) {
          const at = new Date().toISOString();
          const fields = contactFields(input);
          let result: ContactUpdateResult = { success: false, error: 'Contact could not be found.' };
          set((state) => {
            const problem =
              addressProblem(fields.email) ??
              (positionsOfAddress(state.contacts, fields.email).some((position) => state.contacts[position].id !== id)
                ? 'Another contact already uses this email.'
                : null);
            const position = positionOfId(state.contacts, id);
            if (problem || position < 0) {
              result = { success: false, error: problem ?? 'Contact could not be found.' };
              return state;
            }
            result = { success: true };
            const contacts = state.contacts.slice();
            contacts[position] = { ...state.contacts[position], ...fields, updatedAt: at };
            return { contacts };
          });
          return result;
        },

        deleteContact(id) {
          set((state) => {
            const position = positionOfId(state.contacts, id);
            if (position < 0) return state;
            return { contacts: state.contacts.filter((contact) => contact.id !== id) };
          });
        },

        deleteContacts(ids) {
          const doomed = new Set(ids);
          set((state) => {
            const contacts = state.contacts.filter((contact) => !doomed.has(contact.id));
            return contacts.length === state.contacts.length ? state : { contacts };
          });
        },

        updateContactStatus(id, status) {
          const at = new Date().toISOString();
          changeByIds([id], (contact) => ({ ...contact, status, updatedAt: at }));
        },

        updateContactsStatus(ids, status) {
          const at = new Date().toISOString();
          changeByIds(ids, (contact) => ({ ...contact, status, updatedAt: at }));
        },

        markContactBouncedByEmail(address) {
          const at = new Date().toISOString();
          return changeByAddress(address, (contact) => ({ ...contact, status: 'bounced', updatedAt: at }));
        },

        markContactRepliedByEmail(address, details) {
          const at = new Date().toISOString();
          return changeByAddress(address, (contact) => withReply(contact, details, at));
        },

        addContactsToList(ids, listId) {
          const at = new Date().toISOString();
          changeByIds(ids, (contact) => (contact.listIds.includes(listId) ? { ...contact, updatedAt: at } : { ...contact, listIds: [...contact.listIds, listId], updatedAt: at }));
        },

        removeContactsFromList(ids, listId) {
          const at = new Date().toISOString();
          changeByIds(ids, (contact) => ({ ...contact, listIds: contact.listIds.filter((held) => held !== listId), updatedAt: at }));
        },

        createList(input) {
          const now = new Date();
          const at = now.toISOString();
          const { name } = listFields(input);
          let result: ContactListActionResult = { success: false, error: 'List name is required.' };
          set((state) => {
            if (name === '') return state;
            if (state.lists.some((list) => sameListName(list.name, name))) {
              result = { success: false, error: 'A list with this name already exists.' };
              return state;
            }
            const taken = new Set(state.lists.map((list) => list.id));
            const list = newList(input, createListId(now.getTime(), taken), at);
            result = { success: true, list };
            return { lists: [list, ...state.lists] };
          });
          return result;
        },

        updateList(id, input) {
          const at = new Date().toISOString();
          const fields = listFields(input);
          let result: ContactListUpdateResult = { success: false, error: 'List name is required.' };
          set((state) => {
            if (fields.name === '') return state;
            if (state.lists.some((list) => list.id !== id && sameListName(list.name, fields.name))) {
              result = { success: false, error: 'Another list already uses this name.' };
              return state;
            }
            const index = state.lists.findIndex((list) => list.id === id);
            if (index < 0) {
              result = { success: false, error: 'Contact list could not be found.' };
              return state;
            }
            result = { success: true };
            const lists = state.lists.slice();
            const list = lists[index];
            lists[index] = { ...list, name: fields.name, description: fields.description, color: fields.color || list.color, updatedAt: at };
            return { lists };
          });
          return result;
        },

        deleteList(id) {
          const at = new Date().toISOString();
          set((state) => {
            if (!state.lists.some((list) => list.id === id)) return state;
            const changes = new Map<number, Contact>();
            state.contacts.forEach((contact, position) => {
              if (contact.listIds.includes(id)) changes.set(position, { ...contact, listIds: contact.listIds.filter((held) => held !== id), updatedAt: at });
            });
            return {
              lists: state.lists.filter((list) => list.id !== id),
              contacts: changes.size > 0 ? replaceContacts(state.contacts, changes) : state.contacts,
            };
          });
        },

        importContacts(rows, listId, source = 'csv') {
          const now = new Date();
          let result: ContactImportResult = { imported: 0, duplicates: 0, invalid: 0, existingAddedToList: 0 };
          set((state) => {
            const plan = planImport(state.contacts, rows, listId, source, now);
            result = plan.result;
            return plan.contacts ? { contacts: plan.contacts } : state;
          });
          return result;
        },

        clearAllContacts() {
          set((state) => (state.contacts.length === 0 ? state : { contacts: [] }));
        },
      };
    },
    {
      // In the database the store keeps its data under its adapter's own key.
      name: backend.kind === 'partitioned' ? backend.storage.ownKey : CONTACT_STORAGE_KEY,
      version: CONTACT_STORAGE_VERSION,
      label: 'contacts',
      backend,
      partialize: (state) => ({ contacts: state.contacts, lists: state.lists }),
      migrate: (state) => migrateContactState(state),
      check: checkContactState,
    },
  );
}

export const useContactStore = createContactStore();
