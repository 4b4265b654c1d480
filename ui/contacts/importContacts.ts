// Bringing many rows into the contacts at once: new addresses become contacts, addresses already
// stored can join the target list, and bad or repeated rows are only counted.

import { contactIndex } from './contactIndex';
import { createContactId, isValidAddress, newContact, normalizeAddress, splitTagText, text } from './rules';
import type { Contact, ContactImportResult, ContactImportRow, ContactSource } from './types';

export interface ImportPlan {
  result: ContactImportResult;
  // The contacts after the import, or null when nothing changes (nothing is written then).
  contacts: Contact[] | null;
}

export function planImport(
  stored: readonly Contact[],
  rows: readonly ContactImportRow[],
  listId: string | null | undefined,
  source: ContactSource,
  now: Date,
): ImportPlan {
  const at = now.toISOString();
  const index = contactIndex(stored);
  const seen = new Set<string>();
  const created: Contact[] = [];
  const marked = new Set<number>();
  const result: ContactImportResult = { imported: 0, duplicates: 0, invalid: 0, existingAddedToList: 0 };
  const newIds = new Set<string>();
  const takenIds = { has: (id: string) => index.byId.has(id) || newIds.has(id) };
  const target = typeof listId === 'string' && listId !== '' ? listId : null;

  for (const row of rows) {
    const email = normalizeAddress(row.email);
    if (email === '' || !isValidAddress(email)) {
      result.invalid += 1;
      continue;
    }
    if (seen.has(email)) {
      result.duplicates += 1;
      continue;
    }
    seen.add(email);
    const existing = index.byAddress.get(email);
    if (existing) {
      const position = existing[0];
      if (target !== null && !stored[position].listIds.includes(target)) {
        marked.add(position);
        result.existingAddedToList += 1;
      } else {
        result.duplicates += 1;
      }
      continue;
    }
    const id = createContactId(now.getTime(), takenIds);
    newIds.add(id);
    created.push(
      newContact(
        {
          email,
          firstName: text(row.firstName),
          lastName: text(row.lastName),
          company: text(row.company),
          phone: text(row.phone),
          jobTitle: text(row.jobTitle),
          country: text(row.country),
          city: text(row.city),
          tags: splitTagText(row.tags),
          listIds: target !== null ? [target] : [],
        },
        id,
        source,
        at,
      ),
    );
  }
  result.imported = created.length;
  if (created.length === 0 && marked.size === 0) return { result, contacts: null };
  const contacts = created;
  for (let position = 0; position < stored.length; position += 1) {
    const contact = stored[position];
    contacts.push(marked.has(position) ? { ...contact, listIds: [...contact.listIds, target!], updatedAt: at } : contact);
  }
  return { result, contacts };
}
