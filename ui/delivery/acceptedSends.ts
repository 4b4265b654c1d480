// Notes of accepted campaign sends, kept by the core: one append per accepted record, which the
// kernel holds once the command has answered, whatever happens to the processes afterwards. A run
// lets the next send take an accepted send's place once the send is noted, long before the report
// store has written its record from a busy page. Each run writes its own segments and moves to a
// new one with every progress save; a segment is forgotten once a save made after it is stored.
// What is left after a crash is put in the stored report before the campaign runs again (and when
// the application starts after an interrupted run), so no accepted send is sent twice.

import { invoke } from '../platform/bridge';
import type { PersistApi } from '../platform/storage';
import { normalizeEmail } from './deliveryRecords';
import { summarizeDeliveries } from './deliverySummary';
import { markAttemptFailed, markFailed, markSending } from './deliveryTransitions';
import type { DeliveryRecord } from './deliveryTypes';

export interface AcceptedSendNotes {
  // The notes are written before anything the page asks after them: the core takes the page's
  // commands in the order they were issued and writes a note before it reads the next command, so
  // a send issued after a note starts only once the note is written. A run then need not wait for
  // a note's answer before it makes room for the next send.
  readonly inOrder?: boolean;
  record(campaignId: string, run: string, segment: number, records: readonly DeliveryRecord[]): Promise<void>;
  read(campaignId: string): Promise<unknown[]>;
  // Every note of the campaign; a run's; or a run's segments up to `throughSegment`.
  forget(campaignId: string, run?: string, throughSegment?: number): Promise<void>;
}

export const coreAcceptedSendNotes: AcceptedSendNotes = {
  inOrder: true,
  async record(campaignId, run, segment, records) {
    await invoke<null>('record_accepted_sends', { campaignId, run, segment, records });
  },
  async read(campaignId) {
    const noted = await invoke<unknown>('read_accepted_sends', { campaignId });
    return Array.isArray(noted) ? noted : [];
  },
  async forget(campaignId, run, throughSegment) {
    const args: Record<string, unknown> = { campaignId };
    if (run !== undefined) args.run = run;
    if (throughSegment !== undefined) args.throughSegment = throughSegment;
    await invoke<null>('forget_accepted_sends', args);
  },
};

// A name for one run's notes (letters, digits and hyphens, as the core takes them).
export function noteRunName(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

// Statuses of a stored record whose send a note may have overtaken: the run was still going to
// send it, or was sending it, when its report was last stored.
const OVERTAKEN = new Set(['queued', 'preparing', 'sending', 'cancelled', 'failed']);

function isNotedSend(value: unknown, campaignId: string): value is DeliveryRecord {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  return (
    record.campaignId === campaignId &&
    record.status === 'sent' &&
    typeof record.id === 'string' &&
    typeof record.recipientEmail === 'string' &&
    typeof record.updatedAt === 'string'
  );
}

// The newest of each record's notes of a kind (by `newer`), by record id.
function newestById<T extends { id: string }>(noted: readonly unknown[], of: (value: unknown) => value is T, newer: (a: T, b: T) => boolean): Map<string, T> {
  const newest = new Map<string, T>();
  for (const value of noted) {
    if (!of(value)) continue;
    const before = newest.get(value.id);
    if (!before || !newer(before, value)) newest.set(value.id, value);
  }
  return newest;
}

function notedSends(campaignId: string, noted: readonly unknown[]): Map<string, DeliveryRecord> {
  return newestById(noted, (value): value is DeliveryRecord => isNotedSend(value, campaignId), (a, b) => a.updatedAt > b.updatedAt);
}

// The stored records that noted sends overtook, as the notes have them: a note applies to the
// record with its id when that record has not gone past sending and is not newer than the note.
export function overtakenRecords(campaignId: string, stored: readonly DeliveryRecord[], noted: readonly unknown[]): DeliveryRecord[] {
  const latest = notedSends(campaignId, noted);
  if (latest.size === 0) return [];
  const overtaken: DeliveryRecord[] = [];
  for (const record of stored) {
    const note = latest.get(record.id);
    if (note && OVERTAKEN.has(record.status) && record.updatedAt <= note.updatedAt) overtaken.push(note);
  }
  return overtaken;
}

// The core's line for a message of a run just before its end went to the server.
interface HandOverLine {
  id: string;
  recipientEmail: string;
  attempt: number;
  at: string;
}

function isHandOverLine(value: unknown, campaignId: string): value is HandOverLine {
  if (typeof value !== 'object' || value === null) return false;
  const line = value as Record<string, unknown>;
  return (
    line.handOver === true &&
    line.campaignId === campaignId &&
    typeof line.id === 'string' &&
    typeof line.recipientEmail === 'string' &&
    typeof line.attempt === 'number' &&
    typeof line.at === 'string'
  );
}

// What a record shows when the application stopped while its message was being handed over.
export const HANDED_OVER_BEFORE_STOP =
  'Velmora stopped while this message was being handed to the server, before the server answered. The message may have been delivered.';

// Statuses a resumed run would send again without a second look.
const UNSETTLED = new Set(['queued', 'preparing', 'sending', 'cancelled']);

// Whether the stored record predates the hand-over `line`: the run had begun to hand its message
// over when the record was last stored, or later. A failure stored for that same attempt came
// after the hand-over (the server answered), so it stands.
function handedOverSince(record: DeliveryRecord, line: HandOverLine): boolean {
  if (UNSETTLED.has(record.status)) return line.attempt >= record.attempts;
  if (record.status === 'failed') return line.attempt > record.attempts && record.lastError?.type !== 'unconfirmed';
  return false;
}

// The record as one whose hand-over may have reached the server: failed, "may have been
// delivered", left for the user to retry deliberately.
function handedOverRecord(record: DeliveryRecord, line: HandOverLine, now: Date): DeliveryRecord {
  const failure = { type: 'unconfirmed' as const, message: HANDED_OVER_BEFORE_STOP };
  const started = new Date(line.at);
  const sending = record.status === 'sending' && record.attempts >= line.attempt ? record : markSending(record, Number.isNaN(started.getTime()) ? now : started);
  return markFailed(markAttemptFailed(sending, failure, now), failure, now);
}

// The stored records whose messages the core noted as handed over since they were stored, with
// no accepted send noted for them (`accepted` holds the ids of those), as records that may have
// been delivered.
export function handedOverRecords(
  campaignId: string,
  stored: readonly DeliveryRecord[],
  noted: readonly unknown[],
  accepted: ReadonlySet<string>,
  now: Date,
): DeliveryRecord[] {
  const lines = newestById(noted, (value): value is HandOverLine => isHandOverLine(value, campaignId) && !accepted.has(value.id), (a, b) => a.attempt > b.attempt);
  if (lines.size === 0) return [];
  const handedOver: DeliveryRecord[] = [];
  for (const record of stored) {
    const line = lines.get(record.id);
    if (line && handedOverSince(record, line)) handedOver.push(handedOverRecord(record, line, now));
  }
  return handedOver;
}

// Accepted sends noted for recipients the report holds no record of (its records were never
// stored, or sat in a part that could not be read): the notes carry the whole records.
function notedWithoutRecords(campaignId: string, stored: readonly DeliveryRecord[], noted: readonly unknown[]): DeliveryRecord[] {
  const held = new Set(stored.map((record) => record.id));
  const recipients = new Set(stored.map((record) => normalizeEmail(record.recipientEmail)));
  return [...notedSends(campaignId, noted).values()].filter((note) => !held.has(note.id) && !recipients.has(normalizeEmail(note.recipientEmail)));
}

export interface NotedReports {
  getState(): {
    reports: Readonly<Record<string, { records: readonly DeliveryRecord[] } | undefined>>;
    updateRecord(campaignId: string, record: DeliveryRecord): void;
    saveReport(campaignId: string, records: readonly DeliveryRecord[], summary: ReturnType<typeof summarizeDeliveries>): void;
    // Reads a stored report whose records are not loaded yet.
    loadReport(campaignId: string): Promise<unknown>;
  };
  persist?: Pick<PersistApi, 'changeCount' | 'whenStored'>;
}

// Puts what earlier runs of the campaign noted in its report (read first when there are notes and
// its records are not loaded): the accepted sends, also those whose records the report does not
// hold (a report that was never stored is made of them), and, as "may have been delivered", the
// messages the core noted as being handed over that the report still holds as unsent. Then forgets
// the notes once the report holding them is stored. Call it before a run of the campaign starts
// (its own notes would be forgotten too). Resolves with the number of records brought up to date;
// notes that cannot be read change nothing.
export async function takeOverNotedSends(
  campaignId: string,
  notes: AcceptedSendNotes,
  reports: NotedReports,
  now: () => Date = () => new Date(),
): Promise<number> {
  let noted: unknown[];
  try {
    noted = await notes.read(campaignId);
  } catch {
    return 0;
  }
  if (noted.length === 0) return 0;
  if (!Object.hasOwn(reports.getState().reports, campaignId)) await reports.getState().loadReport(campaignId);
  const report = reports.getState().reports[campaignId];
  const stored = report?.records ?? [];
  const overtaken = overtakenRecords(campaignId, stored, noted);
  const missing = notedWithoutRecords(campaignId, stored, noted);
  const accepted = new Set([...overtaken, ...missing].map((record) => record.id));
  const handedOver = handedOverRecords(campaignId, stored, noted, accepted, now());
  if (!report) {
    // Nothing was stored of the campaign's records but what the notes hold.
    if (missing.length > 0) reports.getState().saveReport(campaignId, missing, summarizeDeliveries(missing));
  } else {
    for (const record of [...overtaken, ...missing, ...handedOver]) reports.getState().updateRecord(campaignId, record);
  }
  if (!report && missing.length === 0) {
    // Nothing to put anywhere: hand-over lines without records stay until a report can hold them.
    return 0;
  }
  try {
    if (reports.persist) await reports.persist.whenStored(reports.persist.changeCount());
    await notes.forget(campaignId);
  } catch {
    // Kept: the notes are read again next time.
  }
  return overtaken.length + missing.length + handedOver.length;
}
