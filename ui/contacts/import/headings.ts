// Which CSV column feeds which field of an import row: headings are compared after trimming,
// lower-casing and collapsing runs of white space, against a fixed table of aliases.

import type { ContactImportRow } from '../types';

export type ImportField = keyof ContactImportRow;

export const HEADING_ALIASES: Readonly<Record<ImportField, readonly string[]>> = {
  email: ['email', 'email address', 'email_address', 'emailaddress', 'e-mail'],
  firstName: ['first name', 'firstname', 'first_name', 'given name'],
  lastName: ['last name', 'lastname', 'last_name', 'surname', 'family name'],
  company: ['company', 'company name', 'organization', 'organisation', 'business'],
  phone: ['phone', 'phone number', 'mobile', 'mobile number', 'telephone'],
  jobTitle: ['job title', 'jobtitle', 'job_title', 'title', 'designation', 'position'],
  country: ['country', 'nation'],
  city: ['city', 'town'],
  tags: ['tags', 'tag', 'labels', 'label'],
};

const FIELDS = Object.keys(HEADING_ALIASES) as ImportField[];

const fieldOfAlias = new Map<string, ImportField>(FIELDS.flatMap((field) => HEADING_ALIASES[field].map((alias) => [alias, field] as const)));

export function normalizeHeading(heading: string): string {
  return heading.trim().toLowerCase().replace(/\s+/g, ' ');
}

export function fieldOfHeading(heading: string): ImportField | null {
  return fieldOfAlias.get(normalizeHeading(heading)) ?? null;
}

// The column of each field: the leftmost matching heading wins, even when its cells are empty.
export type ColumnMap = ReadonlyArray<readonly [ImportField, number]>;

export function columnsOfHeadings(headings: readonly string[]): ColumnMap {
  const columns = new Map<ImportField, number>();
  headings.forEach((heading, column) => {
    const field = fieldOfHeading(heading);
    if (field !== null && !columns.has(field)) columns.set(field, column);
  });
  return [...columns];
}

// One parsed line as an import row; missing cells are empty, every value trimmed.
export function rowOfCells(cells: readonly string[], columns: ColumnMap): ContactImportRow {
  const row: ContactImportRow = {};
  for (const [field, column] of columns) row[field] = (cells[column] ?? '').trim();
  return row;
}
