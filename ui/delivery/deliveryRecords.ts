// Delivery records as immutable values. Every record the tracker or the report store holds is
// "sealed": complete (every field present, in the record's field order) and deeply frozen. A
// change makes a new sealed record; an unchanged record stays the same object from the tracker's
// hands to the stored report, which is how a save tells the few changed records of a batch from
// the many unchanged ones without comparing their contents (deliveryReportsLayout.ts).

import type { ProviderId } from '../senders';
import type {
  DeliveryAttempt,
  DeliveryError,
  DeliveryMode,
  DeliveryRecord,
  DeliveryStatus,
  ProviderTransportKind,
  SenderProviderInfo,
} from './deliveryTypes';

export const DEFAULT_MAX_ATTEMPTS = 3;

const sealedValues = new WeakSet<object>();

function deepFreeze<T>(value: T): T {
  if (value === null || typeof value !== 'object' || sealedValues.has(value)) return value;
  const fields = value as Record<string, unknown>;
  for (const key of Object.keys(fields)) {
    const field = fields[key];
    if (typeof field === 'object' && field !== null) deepFreeze(field);
  }
  Object.freeze(value);
  sealedValues.add(value);
  return value;
}

// Freezes a complete record (and everything in it) and marks it as sealed.
export function sealRecord(record: DeliveryRecord): DeliveryRecord {
  return deepFreeze(record);
}

export function isSealedRecord(record: unknown): record is DeliveryRecord {
  return typeof record === 'object' && record !== null && sealedValues.has(record);
}

// Lists of sealed records, as the tracker hands them out and the report store keeps them. A list
// is marked, not frozen: its records are frozen, and the list is read-only by type. (Freezing an
// array of tens of thousands of records costs the web view tens of milliseconds, after every
// batch of a run.) A list may know the earlier list it was made from and the positions where the
// two differ, so a save can find the few changed records of a batch without walking the whole list.
export interface ListOrigin {
  base: readonly DeliveryRecord[];
  changed: readonly number[];
}

const sealedLists = new WeakMap<readonly DeliveryRecord[], ListOrigin | null>();

// How many origins a list keeps behind it. `changedSince` follows at most ORIGIN_STEPS of them
// from either list; older ones are let go, or every list a run ever made (one per batch, and one
// per record put in the report) would stay in memory through the newest.
const ORIGIN_STEPS = 16;
const KEPT_ORIGINS = 2 * ORIGIN_STEPS;

// Marks `records` (every one of which must be sealed, and which nobody changes afterwards) as a
// sealed list.
export function sealList(records: DeliveryRecord[] | readonly DeliveryRecord[], origin: ListOrigin | null = null): readonly DeliveryRecord[] {
  sealedLists.set(records, origin);
  let current: readonly DeliveryRecord[] | undefined = origin?.base;
  for (let depth = 1; current !== undefined && depth < KEPT_ORIGINS; depth += 1) current = sealedLists.get(current)?.base;
  if (current !== undefined && sealedLists.get(current)) sealedLists.set(current, null);
  return records;
}

// The list `records` was made from and where the two differ, when known.
export function originOf(records: readonly DeliveryRecord[]): ListOrigin | null {
  return sealedLists.get(records) ?? null;
}

export function isSealedList(records: readonly DeliveryRecord[]): boolean {
  return sealedLists.has(records);
}

// The positions where `records` may differ from `earlier`, following the lists' origins back to
// `earlier` or to a list both were made from (the report store's list, changed record by record,
// and the tracker's next list both follow from the tracker's list before); null when that is not
// known (the caller then compares the lists). Every position where they differ is included.
export function changedSince(records: readonly DeliveryRecord[], earlier: readonly DeliveryRecord[]): number[] | null {
  const changed: number[] = [];
  // The lists `records` follows from, with how many of `changed` lie between each and `records`.
  const ancestors = new Map<readonly DeliveryRecord[], number>();
  let current = records;
  for (let depth = 0; depth < ORIGIN_STEPS; depth += 1) {
    if (current === earlier) return changed;
    ancestors.set(current, changed.length);
    const origin = sealedLists.get(current);
    if (!origin) break;
    for (const position of origin.changed) changed.push(position);
    current = origin.base;
  }
  if (!ancestors.has(current)) ancestors.set(current, changed.length);
  const sinceCommon: number[] = [];
  current = earlier;
  for (let depth = 0; depth < ORIGIN_STEPS; depth += 1) {
    const count = ancestors.get(current);
    if (count !== undefined) return changed.slice(0, count).concat(sinceCommon);
    const origin = sealedLists.get(current);
    if (!origin) return null;
    for (const position of origin.changed) sinceCommon.push(position);
    current = origin.base;
  }
  return null;
}

function randomTail(length: number): string {
  return Math.random().toString(36).slice(2, 2 + length);
}

export function createDeliveryId(now: number = Date.now()): string {
  return `delivery-${now}-${randomTail(8)}`;
}

export function createAttemptId(now: number = Date.now()): string {
  return `attempt-${now}-${randomTail(8)}`;
}

export function normalizeEmail(address: unknown): string {
  return typeof address === 'string' ? address.trim().toLowerCase() : '';
}

export function recipientNameOf(firstName: string | undefined, lastName: string | undefined, email: string): string {
  const name = [firstName, lastName].map((part) => (typeof part === 'string' ? part.trim() : '')).filter((part) => part !== '').join(' ');
  return name === '' ? email : name;
}

export function normalizeMaxAttempts(value: number | undefined): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_MAX_ATTEMPTS;
  return Math.max(1, Math.floor(value));
}

export function normalizeDeliveryMode(mode: unknown): DeliveryMode {
  return mode === 'pdf-attachment' ? 'pdf-attachment' : 'email';
}

export function uniqueSortedTags(tags: readonly string[] | undefined): string[] {
  return [...new Set(tags ?? [])].sort();
}

// The recipient of a new record (a contact of the campaign's audience).
export interface DeliveryContact {
  id: string;
  email: string;
  firstName?: string;
  lastName?: string;
}

export interface CreateRecordInput {
  campaignId: string;
  contact: DeliveryContact;
  maxAttempts?: number;
  provider?: SenderProviderInfo | null;
}

export function createRecord(input: CreateRecordInput, now: Date = new Date(), id: string = createDeliveryId(now.getTime())): DeliveryRecord {
  const at = now.toISOString();
  const email = normalizeEmail(input.contact.email);
  const provider = input.provider ?? null;
  return sealRecord({
    id,
    campaignId: input.campaignId,
    contactId: input.contact.id,
    recipientEmail: email,
    recipientName: recipientNameOf(input.contact.firstName, input.contact.lastName, email),
    status: 'queued',
    providerId: provider ? provider.providerId : null,
    providerLabel: provider ? provider.providerLabel : 'Provider',
    providerTransport: provider ? provider.transport : 'unknown',
    providerAuthentication: provider ? provider.authentication : 'unknown',
    senderAccountId: provider ? provider.senderAccountId : null,
    senderName: provider ? provider.senderName : '',
    senderEmail: provider ? provider.senderEmail : '',
    attemptHistory: [],
    attempts: 0,
    maxAttempts: normalizeMaxAttempts(input.maxAttempts),
    queuedAt: at,
    updatedAt: at,
    startedAt: null,
    sentAt: null,
    deliveredAt: null,
    failedAt: null,
    bouncedAt: null,
    bounceType: null,
    bounceCategory: null,
    bounceEventId: null,
    repliedAt: null,
    replyType: null,
    replySubject: null,
    replyPreview: null,
    replyEventId: null,
    lastError: null,
    renderedSubject: '',
    renderedPlainText: '',
    renderedHtml: '',
    renderedSenderName: '',
    deliveryMode: 'email',
    renderedPdfEmailMessage: '',
    renderedPdfFileName: '',
    renderedPdfHtml: '',
    unresolvedTags: [],
    usedMergeTags: [],
  });
}

// ---- completing records from elsewhere (stored reports, callers' copies) -------------------------

type Loose = Record<string, unknown>;

const orNull = <T>(value: unknown): T | null => (value === undefined ? null : (value as T));
const orText = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback);

function copyValue(value: unknown): unknown {
  return value !== null && typeof value === 'object' && !sealedValues.has(value) ? structuredClone(value) : value;
}

function copyAttempt(attempt: DeliveryAttempt): DeliveryAttempt {
  if (sealedValues.has(attempt)) return attempt;
  const copy: Loose = {};
  for (const [key, value] of Object.entries(attempt)) copy[key] = copyValue(value);
  return copy as unknown as DeliveryAttempt;
}

function copyError(error: unknown): DeliveryError | null {
  if (error === null || typeof error !== 'object') return null;
  if (sealedValues.has(error)) return error as DeliveryError;
  return { ...(error as DeliveryError) };
}

const RECORD_FIELDS = new Set<string>([
  'id', 'campaignId', 'contactId', 'recipientEmail', 'recipientName', 'status', 'providerId', 'providerLabel',
  'providerTransport', 'providerAuthentication', 'senderAccountId', 'senderName', 'senderEmail', 'attemptHistory',
  'attempts', 'maxAttempts', 'queuedAt', 'updatedAt', 'startedAt', 'sentAt', 'deliveredAt', 'failedAt', 'bouncedAt',
  'bounceType', 'bounceCategory', 'bounceEventId', 'repliedAt', 'replyType', 'replySubject', 'replyPreview',
  'replyEventId', 'lastError', 'renderedSubject', 'renderedPlainText', 'renderedHtml', 'renderedSenderName',
  'deliveryMode', 'renderedPdfEmailMessage', 'renderedPdfFileName', 'renderedPdfHtml', 'unresolvedTags', 'usedMergeTags',
]);

// A sealed, complete copy of a record that may come from storage or from a caller: lists, history
// and last error copied; a missing field gets the value a new record has (sender and provider
// fields, bounce and reply fields, the rendered texts, the delivery mode); every other field as
// it is, and fields this release does not know are kept after the known ones. A record that is
// already sealed is returned as it is.
export function completeRecord(record: DeliveryRecord): DeliveryRecord {
  if (sealedValues.has(record)) return record;
  const r = record as unknown as Loose;
  const complete: Loose = {
    id: r.id,
    campaignId: r.campaignId,
    contactId: r.contactId,
    recipientEmail: r.recipientEmail,
    recipientName: r.recipientName,
    status: r.status,
    providerId: orNull<ProviderId>(r.providerId),
    providerLabel: orText(r.providerLabel, 'Provider'),
    providerTransport: (typeof r.providerTransport === 'string' ? r.providerTransport : 'unknown') as ProviderTransportKind,
    providerAuthentication: orText(r.providerAuthentication, 'unknown'),
    senderAccountId: orNull<string>(r.senderAccountId),
    senderName: orText(r.senderName, ''),
    senderEmail: orText(r.senderEmail, ''),
    attemptHistory: Array.isArray(r.attemptHistory) ? (r.attemptHistory as DeliveryAttempt[]).map(copyAttempt) : [],
    attempts: r.attempts,
    maxAttempts: r.maxAttempts,
    queuedAt: r.queuedAt,
    updatedAt: r.updatedAt,
    startedAt: orNull(r.startedAt),
    sentAt: orNull(r.sentAt),
    deliveredAt: orNull(r.deliveredAt),
    failedAt: orNull(r.failedAt),
    bouncedAt: orNull(r.bouncedAt),
    bounceType: orNull(r.bounceType),
    bounceCategory: orNull(r.bounceCategory),
    bounceEventId: orNull(r.bounceEventId),
    repliedAt: orNull(r.repliedAt),
    replyType: orNull(r.replyType),
    replySubject: orNull(r.replySubject),
    replyPreview: orNull(r.replyPreview),
    replyEventId: orNull(r.replyEventId),
    lastError: copyError(r.lastError),
    renderedSubject: orText(r.renderedSubject, ''),
    renderedPlainText: orText(r.renderedPlainText, ''),
    renderedHtml: orText(r.renderedHtml, ''),
    renderedSenderName: orText(r.renderedSenderName, ''),
    deliveryMode: normalizeDeliveryMode(r.deliveryMode),
    renderedPdfEmailMessage: orText(r.renderedPdfEmailMessage, ''),
    renderedPdfFileName: orText(r.renderedPdfFileName, ''),
    renderedPdfHtml: orText(r.renderedPdfHtml, ''),
    unresolvedTags: Array.isArray(r.unresolvedTags) ? [...(r.unresolvedTags as string[])] : [],
    usedMergeTags: Array.isArray(r.usedMergeTags) ? [...(r.usedMergeTags as string[])] : [],
  };
  for (const [key, value] of Object.entries(r)) if (!RECORD_FIELDS.has(key)) complete[key] = copyValue(value);
  return sealRecord(complete as unknown as DeliveryRecord);
}

// A changed copy of a sealed record, sealed again: every value it keeps from the record is sealed
// already, so only the new values are frozen through.
export function changeRecord(record: DeliveryRecord, changes: Partial<Record<keyof DeliveryRecord, unknown>>): DeliveryRecord {
  const next = { ...record, ...changes } as DeliveryRecord;
  if (!sealedValues.has(record)) return sealRecord(next);
  for (const value of Object.values(changes)) deepFreeze(value);
  Object.freeze(next);
  sealedValues.add(next);
  return next;
}

export function isProcessedStatus(status: DeliveryStatus): boolean {
  return status !== 'queued' && status !== 'preparing' && status !== 'sending';
}
