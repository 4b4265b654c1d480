// Positions of contacts by normalised address and by id, built once per contacts list and carried
// over to the next list when a change keeps every contact in its place and its address unchanged
// (status changes, the marks of a mailbox sync), so a sync of many events over a large audience
// does not search the list once per event.

import { normalizeAddress } from './rules';
import type { Contact } from './types';

type Contacts = readonly Contact[];

interface ContactIndex {
  byAddress: Map<string, number[]>;
  byId: Map<string, number>;
}

const indexes = new WeakMap<Contacts, ContactIndex>();

export function contactIndex(contacts: Contacts): ContactIndex {
  let index = indexes.get(contacts);
  if (!index) {
    index = { byAddress: new Map(), byId: new Map() };
    contacts.forEach((contact, position) => {
      const address = normalizeAddress(contact.email);
      const positions = index!.byAddress.get(address);
      if (positions) positions.push(position);
      else index!.byAddress.set(address, [position]);
      if (!index!.byId.has(contact.id)) index!.byId.set(contact.id, position);
    });
    indexes.set(contacts, index);
  }
  return index;
}

export function positionsOfAddress(contacts: Contacts, address: string): readonly number[] {
  return contactIndex(contacts).byAddress.get(address) ?? [];
}

export function positionOfId(contacts: Contacts, id: string): number {
  return contactIndex(contacts).byId.get(id) ?? -1;
}

// A new list with the contacts at `changes`' positions replaced. The index carries over: callers
// change neither ids nor addresses.
export function replaceContacts(contacts: Contacts, changes: ReadonlyMap<number, Contact>): Contact[] {
  const next = contacts.slice();
  for (const [position, contact] of changes) next[position] = contact;
  const index = indexes.get(contacts);
  if (index) indexes.set(next, index);
  return next;
}

// The texts of a contact that a search looks in, each lower-cased.
export function contactSearchFields(contact: Contact): string[] {
  return [
    contact.email,
    contact.firstName,
    contact.lastName,
    contact.company,
    contact.phone,
    contact.jobTitle,
    contact.country,
    contact.city,
    contact.status,
    contact.tags.join(' '),
  ].map((field) => field.toLowerCase());
}

// Those texts joined by SEARCH_FIELD_SEPARATOR, made once per contact record and kept while the
// record lives (a change replaces the record, and with it this text), so a search over a large
// audience is one substring test per contact. A search text that holds the separator (which no
// one types) must be looked for field by field.
export const SEARCH_FIELD_SEPARATOR = '\u0000';

const searchTexts = new WeakMap<Contact, string>();

export function contactSearchText(contact: Contact): string {
  let text = searchTexts.get(contact);
  if (text === undefined) {
    text = contactSearchFields(contact).join(SEARCH_FIELD_SEPARATOR);
    searchTexts.set(contact, text);
  }
  return text;
}

// Makes the search texts of `contacts` ahead of the first search, a slice at a time with the page
// free in between, so the first key typed finds them made. The returned function stops it.
export function prepareSearchTexts(contacts: Contacts, slice = 2000): () => void {
  let position = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const end = Math.min(contacts.length, position + slice);
    for (; position < end; position += 1) contactSearchText(contacts[position]);
    timer = position < contacts.length ? setTimeout(step, 0) : undefined;
  };
  timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
}
