// The Contacts page's imports: a new list made from inside an import dialog, and rows imported
// into the contact store together with when they are stored.

import { IMPORT_LIST_DESCRIPTION } from '../import';
import { useContactStore } from '../contactStore';
import { importAndStore, type StoredImport } from '../storedImport';
import { DEFAULT_LIST_COLOR, type ContactImportRow, type ContactListActionResult } from '../types';

export function createImportList(name: string): ContactListActionResult {
  return useContactStore.getState().createList({ name, description: IMPORT_LIST_DESCRIPTION, color: DEFAULT_LIST_COLOR });
}

export function importRows(source: 'csv' | 'paste'): (rows: readonly ContactImportRow[], listId: string | null) => StoredImport {
  return (rows, listId) => importAndStore(useContactStore, rows, listId, source);
}
