// The recipients of a run: active contacts with a valid address, each address once (the first
// contact that carries it), copied with the address normalised.

import { isValidAddress, normalizeAddress, type Contact } from '../../contacts';

export function eligibleRecipients(contacts: readonly Contact[]): Contact[] {
  const taken = new Set<string>();
  const eligible: Contact[] = [];
  for (const contact of contacts) {
    if (contact.status !== 'active') continue;
    const email = normalizeAddress(contact.email);
    if (!isValidAddress(email) || taken.has(email)) continue;
    taken.add(email);
    eligible.push({ ...contact, email, tags: [...contact.tags], listIds: [...contact.listIds] });
  }
  return eligible;
}
