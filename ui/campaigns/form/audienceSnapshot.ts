// The frozen audience of a campaign, taken from one contact list.

import { isValidAddress, normalizeAddress, type Contact } from '../../contacts';
import type { AudienceRecipient } from '../../campaignDomain/types';

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

// Each tag once, in order of first appearance.
function distinct(tags: readonly string[] | undefined): string[] {
  return [...new Set(Array.isArray(tags) ? tags : [])];
}

// Active contacts with a valid address, each address once (the first contact that has it), in
// the order given.
export function audienceSnapshot(contacts: readonly Contact[]): AudienceRecipient[] {
  const taken = new Set<string>();
  const snapshot: AudienceRecipient[] = [];
  for (const contact of contacts) {
    if (contact.status !== 'active') continue;
    const email = normalizeAddress(contact.email);
    if (email === '' || !isValidAddress(email) || taken.has(email)) continue;
    taken.add(email);
    snapshot.push({
      contactId: contact.id,
      email,
      firstName: text(contact.firstName),
      lastName: text(contact.lastName),
      company: text(contact.company),
      phone: text(contact.phone),
      jobTitle: text(contact.jobTitle),
      country: text(contact.country),
      city: text(contact.city),
      tags: distinct(contact.tags),
    });
  }
  return snapshot;
}

// Every contact of a list, whatever its status, in store order.
export function listContacts(contacts: readonly Contact[], listId: string | null | undefined): Contact[] {
  if (!listId) return [];
  return contacts.filter((contact) => Array.isArray(contact.listIds) && contact.listIds.includes(listId));
}

export interface AudienceFigures {
  total: number;
  eligible: number;
  suppressed: number;
  snapshot: AudienceRecipient[];
}

export function audienceFigures(contacts: readonly Contact[], listId: string | null | undefined): AudienceFigures {
  const members = listContacts(contacts, listId);
  const snapshot = audienceSnapshot(members);
  return { total: members.length, eligible: snapshot.length, suppressed: members.length - snapshot.length, snapshot };
}

export function sameSnapshot(a: readonly AudienceRecipient[], b: readonly AudienceRecipient[]): boolean {
  return a.length === b.length && JSON.stringify(a) === JSON.stringify(b);
}
