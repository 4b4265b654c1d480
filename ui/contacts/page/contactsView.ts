// What the Contacts page shows of the store: the contacts of the chosen audience, status and
// search, the figures, the names and the empty-state texts.

import { SEARCH_FIELD_SEPARATOR, SEARCH_RECORD_SEPARATOR, contactListNames, contactSearchFields, contactsHolding } from '../contactIndex';
import type { Contact, ContactList, ContactStatus } from '../types';

export type AudienceView = 'all' | 'unassigned' | string;
export type StatusFilter = 'all' | ContactStatus;

export const STATUS_LABELS: Readonly<Record<ContactStatus, string>> = {
  active: 'Active',
  unsubscribed: 'Unsubscribed',
  bounced: 'Bounced',
  blocked: 'Blocked',
};

export function isSuppressed(contact: Contact): boolean {
  return contact.status === 'blocked' || contact.status === 'bounced' || contact.status === 'unsubscribed';
}

export function inView(contact: Contact, view: AudienceView): boolean {
  if (view === 'all') return true;
  if (view === 'unassigned') return contact.listIds.length === 0;
  return contact.listIds.includes(view);
}

// The search text as it is looked for: trimmed and lower-cased.
export function searchKey(search: string): string {
  return search.trim().toLowerCase();
}

// Lower-cased list names by id, made once per lists value.
const lowerListNames = new WeakMap<readonly ContactList[], Map<string, string>>();

function listNamesById(lists: readonly ContactList[]): Map<string, string> {
  let names = lowerListNames.get(lists);
  if (!names) {
    names = new Map(lists.map((list) => [list.id, list.name.toLowerCase()]));
    lowerListNames.set(lists, names);
  }
  return names;
}

function holdsSeparator(wanted: string): boolean {
  return wanted.includes(SEARCH_FIELD_SEPARATOR) || wanted.includes(SEARCH_RECORD_SEPARATOR);
}

// Whether a contact holds `wanted` in one of its searched texts, looked for field by field: for a
// search text that holds a separator of the whole audience's text (which no one types).
function holdsFieldByField(contact: Contact, wanted: string, names: ReadonlyMap<string, string>): boolean {
  return contactSearchFields(contact).some((field) => field.includes(wanted)) || contactListNames(contact, names).includes(wanted);
}

function inAudience(view: AudienceView, status: StatusFilter): (contact: Contact) => boolean {
  return (contact) => inView(contact, view) && (status === 'all' || contact.status === status);
}

export function visibleContacts(
  contacts: readonly Contact[],
  lists: readonly ContactList[],
  view: AudienceView,
  status: StatusFilter,
  search: string,
): Contact[] {
  const wanted = searchKey(search);
  const everyone = view === 'all' && status === 'all';
  if (wanted === '') return everyone ? contacts.slice() : contacts.filter(inAudience(view, status));
  if (holdsSeparator(wanted)) {
    const names = listNamesById(lists);
    return contacts.filter((contact) => (everyone || inAudience(view, status)(contact)) && holdsFieldByField(contact, wanted, names));
  }
  const found = contactsHolding(contacts, lists, wanted);
  return everyone ? found : found.filter(inAudience(view, status));
}

export type ContactSearch = (contacts: readonly Contact[], lists: readonly ContactList[], view: AudienceView, status: StatusFilter, search: string) => readonly Contact[];

// `visibleContacts` with a memory of its last results for the same contacts, lists, view and
// status: going back to an earlier search text (a key erased) hands its result back at once.
export function createContactSearch(kept = 16): ContactSearch {
  let basis: { contacts: readonly Contact[]; lists: readonly ContactList[]; view: AudienceView; status: StatusFilter } | null = null;
  // By search key, the most recently used last.
  let results = new Map<string, readonly Contact[]>();
  return (contacts, lists, view, status, search) => {
    if (!basis || basis.contacts !== contacts || basis.lists !== lists || basis.view !== view || basis.status !== status) {
      basis = { contacts, lists, view, status };
      results = new Map();
    }
    const wanted = searchKey(search);
    const result = results.get(wanted) ?? visibleContacts(contacts, lists, view, status, search);
    results.delete(wanted);
    results.set(wanted, result);
    if (results.size > kept) results.delete(results.keys().next().value!);
    return result;
  };
}

export interface ContactFigures {
  total: number;
  active: number;
  suppressed: number;
  unassigned: number;
  perList: Map<string, number>;
}

export function contactFigures(contacts: readonly Contact[]): ContactFigures {
  const figures: ContactFigures = { total: contacts.length, active: 0, suppressed: 0, unassigned: 0, perList: new Map() };
  for (const contact of contacts) {
    if (contact.status === 'active') figures.active += 1;
    if (isSuppressed(contact)) figures.suppressed += 1;
    if (contact.listIds.length === 0) figures.unassigned += 1;
    for (const id of new Set(contact.listIds)) figures.perList.set(id, (figures.perList.get(id) ?? 0) + 1);
  }
  return figures;
}

export function viewName(view: AudienceView, lists: readonly ContactList[]): string {
  if (view === 'all') return 'All contacts';
  if (view === 'unassigned') return 'Unassigned contacts';
  return lists.find((list) => list.id === view)?.name ?? 'Contacts';
}

export function contactName(contact: Contact): string {
  return [contact.firstName, contact.lastName].filter((part) => part !== '').join(' ');
}

export function avatarLetter(contact: Contact): string {
  const source = contact.firstName || contact.email;
  return source ? Array.from(source)[0].toUpperCase() : '?';
}

export function locationText(contact: Contact): string {
  const parts = [contact.city, contact.country].filter((part) => part !== '');
  return parts.length > 0 ? parts.join(', ') : '—';
}

export function formatCount(count: number): string {
  return count.toLocaleString();
}

export function countedNoun(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

export interface EmptyStateText {
  title: string;
  text: string;
  firstContact: boolean;
}

export function emptyStateText(total: number, search: string, status: StatusFilter, view: AudienceView): EmptyStateText {
  if (total === 0) {
    return { title: 'Add your first contact', text: 'Create contacts manually or import a CSV file to build your first audience.', firstContact: true };
  }
  if (search.trim() !== '') {
    return { title: 'No contacts match your search', text: 'Try a different name, company, email address, contact list or location.', firstContact: false };
  }
  if (status !== 'all') {
    const label = STATUS_LABELS[status].toLowerCase();
    return {
      title: `No ${label} contacts`,
      text: `No contacts in the current audience have ${label} status. Choose another status or show all statuses.`,
      firstContact: false,
    };
  }
  if (view === 'unassigned') {
    return { title: 'No unassigned contacts', text: 'Every contact currently belongs to at least one saved list.', firstContact: false };
  }
  return {
    title: 'This list has no contacts',
    text: 'Add contacts to this list by editing a contact or importing a CSV into the selected audience.',
    firstContact: false,
  };
}

// The header check box: ticked when every visible contact is selected; pressing it removes the
// visible ones when all are selected and adds them otherwise.
export function allVisibleSelected(visible: readonly Contact[], selected: ReadonlySet<string>): boolean {
  return visible.length > 0 && visible.every((contact) => selected.has(contact.id));
}

export function toggleAllVisible(visible: readonly Contact[], selected: ReadonlySet<string>): Set<string> {
  const next = new Set(selected);
  if (allVisibleSelected(visible, selected)) for (const contact of visible) next.delete(contact.id);
  else for (const contact of visible) next.add(contact.id);
  return next;
}

export function toggleOne(selected: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selected);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}
