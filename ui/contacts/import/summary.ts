// The figures a CSV import shows before it runs.

import { isValidAddress } from '../rules';
import type { ContactImportRow } from '../types';

export interface CsvRowSummary {
  rows: number;
  validEmailRows: number;
  invalidRows: number;
}

// Every row counts, repeats included; a row is valid when its address is present and valid.
export function summarizeCsvRows(rows: readonly ContactImportRow[]): CsvRowSummary {
  let valid = 0;
  for (const row of rows) if ((row.email ?? '') !== '' && isValidAddress(row.email)) valid += 1;
  return { rows: rows.length, validEmailRows: valid, invalidRows: rows.length - valid };
}
