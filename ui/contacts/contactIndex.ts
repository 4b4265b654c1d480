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

function searchedTexts(contact: Contact): string[] {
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
  ];
}

// The texts of a contact that a search looks in, each lower-cased.
export function contactSearchFields(contact: Contact): string[] {
  return searchedTexts(contact).map((field) => field.toLowerCase());
}

// One text per search over a whole audience: for each contact in store order its searched texts
// joined by SEARCH_FIELD_SEPARATOR, the separator, the lower-cased names of its lists joined by
// blanks, and SEARCH_RECORD_SEPARATOR. `starts` holds where each contact's part begins (and, last,
// the text's length). A search is then a few native substring searches over this text, whatever
// the number of contacts. Made once per contacts and lists value; the texts of contacts that a
// change left as they were are taken over from the text made before. A search text that holds a
// separator (which no one types) must be looked for field by field.
export const SEARCH_FIELD_SEPARATOR = '\u0000';
export const SEARCH_RECORD_SEPARATOR = '\u0001';

interface SearchCorpus {
  contacts: Contacts;
  lists: readonly ContactList[];
  // Each contact's own texts, without its lists' names.
  ownTexts: string[];
  text: string;
  starts: Int32Array;
}

const corpora = new WeakMap<Contacts, SearchCorpus>();
// The text made last, whose contacts' texts the next one takes over.
let lastCorpus: SearchCorpus | null = null;

export function contactListNames(contact: Contact, names: ReadonlyMap<string, string>): string {
  if (contact.listIds.length === 1) return names.get(contact.listIds[0]) ?? '';
  return contact.listIds
    .map((id) => names.get(id) ?? '')
    .filter((name) => name !== '')
    .join(' ');
}

// Joined first and lower-cased once: one new text per contact instead of one per field, so making
// the whole audience's text leaves the collector less to do while the first keys are typed. The
// separator is neither a letter nor ignored by case rules, so each field lower-cases as it would
// alone (a final sigma stays final).
function ownSearchText(contact: Contact): string {
  return searchedTexts(contact).join(SEARCH_FIELD_SEPARATOR).toLowerCase();
}

// The own texts of `contacts` from `from` on, as far as `end`, into `texts`, taking over those of
// the last text made for the same contact records.
function fillOwnTexts(contacts: Contacts, texts: string[], from: number, end: number, earlier: { positions: Map<Contact, number> | null }): void {
  const last = lastCorpus;
  for (let position = from; position < end; position += 1) {
    const contact = contacts[position];
    if (last && last.contacts[position] === contact) {
      texts[position] = last.ownTexts[position];
      continue;
    }
    if (last && earlier.positions === null) earlier.positions = new Map(last.contacts.map((record, index) => [record, index]));
    const before = earlier.positions?.get(contact);
    texts[position] = last && before !== undefined ? last.ownTexts[before] : ownSearchText(contact);
  }
}

function joinCorpus(contacts: Contacts, lists: readonly ContactList[], ownTexts: string[]): SearchCorpus {
  const names = new Map(lists.map((list) => [list.id, list.name.toLowerCase()]));
  const parts: string[] = new Array(contacts.length);
  const starts = new Int32Array(contacts.length + 1);
  let length = 0;
  for (let position = 0; position < contacts.length; position += 1) {
    const part = `${ownTexts[position]}${SEARCH_FIELD_SEPARATOR}${contactListNames(contacts[position], names)}${SEARCH_RECORD_SEPARATOR}`;
    parts[position] = part;
    starts[position] = length;
    length += part.length;
  }
  starts[contacts.length] = length;
  const corpus = { contacts, lists, ownTexts, text: parts.join(''), starts };
  corpora.set(contacts, corpus);
  lastCorpus = corpus;
  return corpus;
}

function searchCorpus(contacts: Contacts, lists: readonly ContactList[]): SearchCorpus {
  const corpus = corpora.get(contacts);
  if (corpus && corpus.lists === lists) return corpus;
  if (corpus) return joinCorpus(contacts, lists, corpus.ownTexts);
  const ownTexts: string[] = new Array(contacts.length);
  fillOwnTexts(contacts, ownTexts, 0, contacts.length, { positions: null });
  return joinCorpus(contacts, lists, ownTexts);
}

// The contacts, in store order, that hold `wanted` (lower-cased, not empty, and holding neither
// separator) in one of their searched texts or in their lists' names. Gathered straight into one
// list: a search that finds most of a large audience makes no second list of positions for the
// collector to clear while its result is drawn.
export function contactsHolding(contacts: Contacts, lists: readonly ContactList[], wanted: string): Contact[] {
  const { text, starts } = searchCorpus(contacts, lists);
  const found: Contact[] = [];
  let position = 0;
  let at = text.indexOf(wanted);
  while (at !== -1) {
    while (starts[position + 1] <= at) position += 1;
    found.push(contacts[position]);
    // One hit is enough: go on from the next contact.
    at = text.indexOf(wanted, starts[position + 1]);
  }
  return found;
}

// Makes the search text of `contacts` and `lists` ahead of the first search, a slice of contacts
// at a time with the page free in between, so the first key typed finds it made. The returned
// function stops it.
export function prepareSearch(contacts: Contacts, lists: readonly ContactList[], slice = 5000): () => void {
  const ownTexts: string[] = new Array(contacts.length);
  const earlier = { positions: null as Map<Contact, number> | null };
  let position = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const step = () => {
    timer = undefined;
    const made = corpora.get(contacts);
    if (made && made.lists === lists) return;
    const end = Math.min(contacts.length, position + slice);
    fillOwnTexts(contacts, ownTexts, position, end, earlier);
    position = end;
    if (position < contacts.length) timer = setTimeout(step, 0);
    else joinCorpus(contacts, lists, made ? made.ownTexts : ownTexts);
  };
  timer = setTimeout(step, 0);
  return () => clearTimeout(timer);
}
