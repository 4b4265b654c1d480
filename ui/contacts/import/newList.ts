// Creating a list from inside an import or assignment dialog: the name is checked here, the list
// itself is made by the page through the store.

import type { ContactList, ContactListActionResult } from '../types';

export const LIST_NAME_NEEDED = 'Enter a name for the new contact list.';
export const LIST_NOT_CREATED = 'Velmora could not create the contact list.';
export const IMPORT_LIST_DESCRIPTION = 'Created during contact import.';

export type CreateListHandler = (name: string) => ContactListActionResult | Promise<ContactListActionResult>;

export type NewListOutcome = { ok: true; list: ContactList } | { ok: false; error: string };

export async function createListNamed(name: string, create: CreateListHandler): Promise<NewListOutcome> {
  const trimmed = name.trim();
  if (trimmed === '') return { ok: false, error: LIST_NAME_NEEDED };
  try {
    const result = await create(trimmed);
    if (result && result.success) return { ok: true, list: result.list };
    const error = result && !result.success && typeof result.error === 'string' && result.error.trim() !== '' ? result.error : LIST_NOT_CREATED;
    return { ok: false, error };
  } catch (failure) {
    const message = failure instanceof Error && failure.message.trim() !== '' ? failure.message : LIST_NOT_CREATED;
    return { ok: false, error: message };
  }
}
