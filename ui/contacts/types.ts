// Recipients and named audience lists, and what the contact store's actions take and give.

export type ContactStatus = 'active' | 'unsubscribed' | 'bounced' | 'blocked';
export type ContactSource = 'manual' | 'csv' | 'paste' | 'campaign';

export const CONTACT_STATUSES: readonly ContactStatus[] = ['active', 'unsubscribed', 'bounced', 'blocked'];

export interface Contact {
  id: string;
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
  status: ContactStatus;
  source: ContactSource;
  hasReplied: boolean;
  lastRepliedAt?: string;
  lastReplySubject?: string;
  lastReplyPreview?: string;
  suppressionReason?: string;
  createdAt: string;
  updatedAt: string;
}

export interface ContactList {
  id: string;
  name: string;
  description: string;
  color: string;
  createdAt: string;
  updatedAt: string;
}

export interface ContactInput {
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

export interface ContactListInput {
  name: string;
  description: string;
  color: string;
}

export interface ContactImportRow {
  email?: string;
  firstName?: string;
  lastName?: string;
  company?: string;
  phone?: string;
  jobTitle?: string;
  country?: string;
  city?: string;
  // One text; tags are separated by ",", ";" or "|".
  tags?: string;
}

export interface ContactReplyDetails {
  repliedAt: string;
  subject: string;
  preview: string;
}

export interface ContactImportResult {
  imported: number;
  duplicates: number;
  invalid: number;
  existingAddedToList: number;
}

export type ContactActionResult = { success: true; contact: Contact } | { success: false; error: string };
export type ContactUpdateResult = { success: true } | { success: false; error: string };
export type ContactListActionResult = { success: true; list: ContactList } | { success: false; error: string };
export type ContactListUpdateResult = { success: true } | { success: false; error: string };

export const CONTACT_STORAGE_KEY = 'velmora-contact-storage';
export const CONTACT_STORAGE_VERSION = 2;
export const DEFAULT_LIST_COLOR = '#6F1D1B';
