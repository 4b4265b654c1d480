// Pasted text, one address per line: the rows to import, the repeats, and the refused lines with
// their line numbers (every line counts, empty ones included).

import { isValidAddress, normalizeAddress } from '../rules';
import type { ContactImportResult, ContactImportRow } from '../types';

export interface InvalidEntry {
  line: number;
  text: string;
}

export interface PastedAddresses {
  rows: ContactImportRow[];
  lines: number;
  duplicates: number;
  invalid: InvalidEntry[];
}

export const SHOWN_INVALID_ENTRIES = 8;

export function isPastedAddress(line: string): boolean {
  const address = normalizeAddress(line);
  return !address.includes(',') && !address.includes(';') && isValidAddress(address);
}

export function readPastedAddresses(text: string): PastedAddresses {
  const seen = new Set<string>();
  const result: PastedAddresses = { rows: [], lines: 0, duplicates: 0, invalid: [] };
  text.split(/\r?\n/).forEach((raw, position) => {
    const line = raw.trim();
    if (line === '') return;
    result.lines += 1;
    if (!isPastedAddress(line)) {
      result.invalid.push({ line: position + 1, text: line });
      return;
    }
    const address = normalizeAddress(line);
    if (seen.has(address)) {
      result.duplicates += 1;
      return;
    }
    seen.add(address);
    result.rows.push({ email: address });
  });
  return result;
}

// The store's result with the lines the dialog itself refused or found repeated.
export function pasteImportTotals(stored: ContactImportResult, pasted: PastedAddresses): ContactImportResult {
  return {
    imported: stored.imported,
    duplicates: stored.duplicates + pasted.duplicates,
    invalid: stored.invalid + pasted.invalid.length,
    existingAddedToList: stored.existingAddedToList,
  };
}
