// Positions of contacts by normalised address and by id, built once per contacts list and carried
// over to the next list when a change keeps every contact in its place and its address unchanged
// (status changes, the marks of a mailbox sync), so a sync of many events over a large audience
// does not search the list once per event.

import { normalizeAddress } from './rules';
import type { Contact, ContactList } from './types';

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

// Every contact's search texts in one text, for a search over a whole audience: for each contact
// in store order its own texts, SEARCH_FIELD_SEPARATOR, the lower-cased names of its lists joined
// by blanks, and SEARCH_RECORD_SEPARATOR. `starts` holds where each contact's part begins (and,
// last, the text's length). One search is then a few native substring searches over this text,
// whatever the number of contacts. Made once per contacts and lists value.
export const SEARCH_RECORD_SEPARATOR = '\u0001';

interface SearchCorpus {
  lists: readonly ContactList[];
  text: string;
  starts: Int32Array;
}

const corpora = new WeakMap<Contacts, SearchCorpus>();

export function contactListNames(contact: Contact, names: ReadonlyMap<string, string>): string {
  if (contact.listIds.length === 1) return names.get(contact.listIds[0]) ?? '';
  return contact.listIds
    .map((id) => names.get(id) ?? '')
    .filter((name) => name !== '')
    .join(' ');
}

function searchCorpus(contacts: Contacts, lists: readonly ContactList[]): SearchCorpus {
  let corpus = corpora.get(contacts);
  if (!corpus || corpus.lists !== lists) {
    const names = new Map(lists.map((list) => [list.id, list.name.toLowerCase()]));
    const parts: string[] = new Array(contacts.length);
    const starts = new Int32Array(contacts.length + 1);
    let length = 0;
    contacts.forEach((contact, position) => {
      const part = `${contactSearchText(contact)}${SEARCH_FIELD_SEPARATOR}${contactListNames(contact, names)}${SEARCH_RECORD_SEPARATOR}`;
      parts[position] = part;
      starts[position] = length;
      length += part.length;
    });
    starts[contacts.length] = length;
    corpus = { lists, text: parts.join(''), starts };
    corpora.set(contacts, corpus);
  }
  return corpus;
}

// The positions, in store order, of the contacts that hold `wanted` (lower-cased, not empty, and
// holding neither separator) in one of their search texts or in their lists' names.
export function searchPositions(contacts: Contacts, lists: readonly ContactList[], wanted: string): number[] {
  const { text, starts } = searchCorpus(contacts, lists);
  const found: number[] = [];
  let position = 0;
  let at = text.indexOf(wanted);
  while (at !== -1) {
    while (starts[position + 1] <= at) position += 1;
    found.push(position);
    // One hit is enough: go on from the next contact.
    at = text.indexOf(wanted, starts[position + 1]);
  }
  return found;
}

// Makes the search texts of `contacts` ahead of the first search, a slice at a time with the page
// free in between, and then the text of the whole audience, so the first key typed finds them
// made. The returned function stops it.
export function prepareSearch(contacts: Contacts, lists: readonly ContactList[], slice = 2000): () => void {
  let position = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    const end = Math.min(contacts.length, position + slice);
    for (; position < end; position += 1) contactSearchText(contacts[position]);
    if (position < contacts.length) timer = setTimeout(step, 0);
    else timer = setTimeout(() => searchCorpus(contacts, lists), 0);
  };
  timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
}
