// Notes of accepted campaign sends, kept by the core: one append per accepted record, which the
// kernel holds once the command has answered, whatever happens to the processes afterwards. A run
// lets the next send take an accepted send's place once the send is noted, long before the report
// store has written its record from a busy page. Each run writes its own segments and moves to a
// new one with every progress save; a segment is forgotten once a save made after it is stored.
// What is left after a crash is put in the stored report before the campaign runs again (and when
// the application starts after an interrupted run), so no accepted send is sent twice.

import { invoke } from '../platform/bridge';
import type { PersistApi } from '../platform/storage';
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

// The stored records that noted sends overtook, as the notes have them: a note applies to the
// record with its id when that record has not gone past sending and is not newer than the note.
export function overtakenRecords(campaignId: string, stored: readonly DeliveryRecord[], noted: readonly unknown[]): DeliveryRecord[] {
  const latest = new Map<string, DeliveryRecord>();
  for (const value of noted) {
    if (!isNotedSend(value, campaignId)) continue;
    const before = latest.get(value.id);
    if (!before || before.updatedAt <= value.updatedAt) latest.set(value.id, value);
  }
  if (latest.size === 0) return [];
  const overtaken: DeliveryRecord[] = [];
  for (const record of stored) {
    const note = latest.get(record.id);
    if (note && OVERTAKEN.has(record.status) && record.updatedAt <= note.updatedAt) overtaken.push(note);
  }
  return overtaken;
}

export interface NotedReports {
  getState(): {
    reports: Readonly<Record<string, { records: readonly DeliveryRecord[] } | undefined>>;
    updateRecord(campaignId: string, record: DeliveryRecord): void;
    // Reads a stored report whose records are not loaded yet.
    loadReport(campaignId: string): Promise<unknown>;
  };
  persist?: Pick<PersistApi, 'changeCount' | 'whenStored'>;
}

// Puts the sends noted by earlier runs of the campaign in its report (read first when there are
// notes and its records are not loaded), and forgets the notes once the report holding them is
// stored. Call it before a run of the campaign starts (its own notes would be forgotten too).
// Resolves with the number of records brought up to date; notes that cannot be read change
// nothing, and without a report they are kept.
export async function takeOverNotedSends(campaignId: string, notes: AcceptedSendNotes, reports: NotedReports): Promise<number> {
  let noted: unknown[];
  try {
    noted = await notes.read(campaignId);
  } catch {
    return 0;
  }
  if (noted.length === 0) return 0;
  if (!Object.hasOwn(reports.getState().reports, campaignId)) await reports.getState().loadReport(campaignId);
  const report = reports.getState().reports[campaignId];
  // Without a report (deleted, or never saved) there is nothing to bring up to date.
  if (!report) return 0;
  const overtaken = overtakenRecords(campaignId, report.records, noted);
  for (const record of overtaken) reports.getState().updateRecord(campaignId, record);
  try {
    if (reports.persist) await reports.persist.whenStored(reports.persist.changeCount());
    await notes.forget(campaignId);
  } catch {
    // Kept: the notes are read again next time.
  }
  return overtaken.length;
}
