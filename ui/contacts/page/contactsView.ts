// What the Contacts page shows of the store: the contacts of the chosen audience, status and
// search, the figures, the names and the empty-state texts.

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

export function visibleContacts(
  contacts: readonly Contact[],
  lists: readonly ContactList[],
  view: AudienceView,
  status: StatusFilter,
  search: string,
): Contact[] {
  const wanted = search.trim().toLowerCase();
  const listNames = new Map(lists.map((list) => [list.id, list.name]));
  return contacts.filter((contact) => {
    if (!inView(contact, view)) return false;
    if (status !== 'all' && contact.status !== status) return false;
    if (wanted === '') return true;
    const fields = [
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
      contact.listIds.map((id) => listNames.get(id) ?? '').filter((name) => name !== '').join(' '),
    ];
    return fields.some((field) => field.toLowerCase().includes(wanted));
  });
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
