// Pure rules of contacts and lists: addresses, tags, ids, the records built from the inputs, and
// the validation texts.

import { DEFAULT_LIST_COLOR, type Contact, type ContactInput, type ContactList, type ContactListInput, type ContactSource } from './types';

const VALID_ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function normalizeAddress(address: unknown): string {
  return typeof address === 'string' ? address.trim().toLowerCase() : '';
}

// Valid: the whole normalised address is a run without blanks and "@", an "@", and a part without
// blanks and "@" that holds a "." with at least one character on each side.
export function isValidAddress(address: unknown): boolean {
  return VALID_ADDRESS.test(normalizeAddress(address));
}

export function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

// Each tag trimmed, empty ones dropped, exact repeats dropped (the first keeps its place).
export function cleanTags(tags: readonly unknown[] | undefined): string[] {
  const seen = new Set<string>();
  const result: string[] = [];
  for (const tag of tags ?? []) {
    const trimmed = text(tag);
    if (trimmed === '' || seen.has(trimmed)) continue;
    seen.add(trimmed);
    result.push(trimmed);
  }
  return result;
}

export function splitTagText(tags: string | undefined): string[] {
  return cleanTags(typeof tags === 'string' ? tags.split(/[,;|]/) : []);
}

export function uniqueIds(ids: readonly unknown[] | undefined): string[] {
  return [...new Set((ids ?? []).filter((id): id is string => typeof id === 'string'))];
}

function randomTail(): string {
  return Math.random().toString(36).slice(2, 9);
}

// A new id not in `taken`.
export function createContactId(now: number, taken?: { has(id: string): boolean }): string {
  for (;;) {
    const id = `contact-${now}-${randomTail()}`;
    if (!taken || !taken.has(id)) return id;
  }
}

export function createListId(now: number, taken?: { has(id: string): boolean }): string {
  for (;;) {
    const id = `list-${now}-${randomTail()}`;
    if (!taken || !taken.has(id)) return id;
  }
}

export interface ContactFields {
  email: string;
  firstName: string;
  lastName: string;
  company: string;
  phone: string;
  jobTitle: string;
  country: string;
  city: string;
  tags: string[];
  listIds: string[];
}

export function contactFields(input: ContactInput): ContactFields {
  return {
    email: normalizeAddress(input.email),
    firstName: text(input.firstName),
    lastName: text(input.lastName),
    company: text(input.company),
    phone: text(input.phone),
    jobTitle: text(input.jobTitle),
    country: text(input.country),
    city: text(input.city),
    tags: cleanTags(input.tags),
    listIds: uniqueIds(input.listIds),
  };
}

export function newContact(fields: ContactFields, id: string, source: ContactSource, at: string): Contact {
  return {
    id,
    ...fields,
    status: 'active',
    source,
    hasReplied: false,
    createdAt: at,
    updatedAt: at,
  };
}

// The address check shared by adding and updating; null when the address may be used.
export function addressProblem(email: string): string | null {
  if (email === '') return 'Email address is required.';
  if (!VALID_ADDRESS.test(email)) return 'Enter a valid email address.';
  return null;
}

export function listFields(input: ContactListInput): { name: string; description: string; color: string } {
  return { name: text(input.name), description: text(input.description), color: text(input.color) };
}

export function sameListName(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

export function newList(input: ContactListInput, id: string, at: string): ContactList {
  const fields = listFields(input);
  return { id, name: fields.name, description: fields.description, color: fields.color || DEFAULT_LIST_COLOR, createdAt: at, updatedAt: at };
}
