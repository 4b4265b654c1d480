// Reading stored contacts: the migration of other versions and the shape check.

import { isPlainObject, UnusableStoredState, type Checked } from '../platform/storage';
import { CONTACT_STATUSES, type Contact, type ContactList } from './types';

export interface ContactPersistedState {
  contacts: Contact[];
  lists: ContactList[];
}

// Any other version: contacts without `hasReplied` get false (the other reply fields stay as they
// are, absent when missing); a missing contact or list collection becomes empty.
export function migrateContactState(state: Record<string, unknown>): Record<string, unknown> {
  const contacts = Array.isArray(state.contacts)
    ? state.contacts.map((contact) => (isPlainObject(contact) && contact.hasReplied === undefined ? { ...contact, hasReplied: false } : contact))
    : [];
  return { ...state, contacts, lists: Array.isArray(state.lists) ? state.lists : [] };
}

type Check = (value: unknown) => boolean;
const isString: Check = (value) => typeof value === 'string';
const isStringList: Check = (value) => Array.isArray(value) && value.every(isString);
const optional = (check: Check): Check => (value) => value === undefined || check(value);
const statuses = new Set<string>(CONTACT_STATUSES);

const CONTACT_SHAPE: Record<keyof Contact, Check> = {
  id: (value) => typeof value === 'string' && value !== '',
  email: isString,
  firstName: isString,
  lastName: isString,
  company: isString,
  phone: isString,
  jobTitle: isString,
  country: isString,
  city: isString,
  tags: isStringList,
  listIds: isStringList,
  status: (value) => typeof value === 'string' && statuses.has(value),
  source: isString,
  hasReplied: (value) => typeof value === 'boolean',
  lastRepliedAt: optional(isString),
  lastReplySubject: optional(isString),
  lastReplyPreview: optional(isString),
  suppressionReason: optional(isString),
  createdAt: isString,
  updatedAt: isString,
};

const LIST_SHAPE: Record<keyof ContactList, Check> = {
  id: (value) => typeof value === 'string' && value !== '',
  name: isString,
  description: isString,
  color: isString,
  createdAt: isString,
  updatedAt: isString,
};

function matches(shape: Record<string, Check>): (value: unknown) => boolean {
  const entries = Object.entries(shape);
  return (value) => isPlainObject(value) && entries.every(([field, check]) => check(value[field]));
}

export const isStoredContact = matches(CONTACT_SHAPE) as (value: unknown) => value is Contact;
export const isStoredContactList = matches(LIST_SHAPE) as (value: unknown) => value is ContactList;

export function checkContactState(state: Record<string, unknown>): Checked<ContactPersistedState> {
  const checked: Partial<ContactPersistedState> = {};
  const rejected: unknown[] = [];
  for (const [field, isValid] of [['contacts', isStoredContact], ['lists', isStoredContactList]] as const) {
    const value = state[field];
    if (value === undefined) continue;
    if (!Array.isArray(value)) throw new UnusableStoredState(`The stored "${field}" is not a list.`);
    const kept: unknown[] = [];
    for (const entry of value) (isValid(entry) ? kept : rejected).push(entry);
    (checked as Record<string, unknown>)[field] = kept;
  }
  return { state: checked, rejected };
}
