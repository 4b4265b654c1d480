// How long a campaign run waits before a delivery makes room for the next send. A delivery whose
// send was accepted ends once the send is noted by the core (acceptedSends.ts), or, without notes
// or once noting failed, once its record, put in the report at once, is stored; after a send whose
// hand-over was not confirmed (it may have been delivered), the progress save that first carries
// its failed record is waited for as a whole. The orchestrator keeps at most the batch size of
// deliveries going at once (a batch, or at no delay a window), so a crash repeats at most that
// many sends, never one that was noted or whose record was stored. The rest of a progress save
// (the accepted records, failed attempts, the summary, the time) is written while the next sends
// go on; the notes it holds are forgotten once it is stored.

import type { PersistApi } from '../platform/storage';
import { noteRunName, type AcceptedSendNotes } from './acceptedSends';
import { normalizeEmail } from './deliveryRecords';
import type { DeliveryRecord } from './deliveryTypes';

type ReportPersistence = Pick<PersistApi, 'flush' | 'changeCount' | 'whenStored'>;

export interface RunNotes {
  campaignId: string;
  notes: AcceptedSendNotes;
}

function textOf(error: unknown): string {
  return error instanceof Error && error.message !== '' ? error.message : String(error);
}

export class RunSaves {
  // Recipients of sends that may have been delivered, whose failed record was in no waited save yet.
  private readonly unconfirmed = new Set<string>();
  // The name of the run's notes; the core's hand-over lines of its sends go under it too.
  readonly run = noteRunName();
  private segment = 0;
  private noting: boolean;
  // The last segment whose save is stored, and the last one asked to be forgotten.
  private storedThrough = -1;
  private forgottenThrough = -1;
  private forgetQueued = false;
  // Why noting stopped, when it did.
  private noteFailure = '';

  // `putInReport` puts an accepted record in the campaign's report (when the campaign still has
  // one); without `notes` every accepted record goes there at once. `unrecorded` hears of an
  // accepted send that could be neither noted nor stored (a full disk), with the store's reason:
  // the run must not send more. Without it the promise of `accepted` rejects with that reason.
  constructor(
    private readonly persist: ReportPersistence | undefined,
    private readonly putInReport: (record: DeliveryRecord) => void,
    private readonly notes?: RunNotes,
    private readonly unrecorded?: (reason: string) => void,
  ) {
    this.noting = notes !== undefined;
  }

  // After an accepted send: settles once the send is noted (at once for notes written in order),
  // or once its record is stored. When neither could be done, `unrecorded` hears of it (or the
  // promise rejects without it).
  accepted(record: DeliveryRecord): Promise<void> {
    const notes = this.notes;
    if (!notes || !this.noting) return this.putAndStore(record);
    const noted = notes.notes.record(notes.campaignId, this.run, this.segment, [record]).catch((error: unknown) => {
      // The report store takes over for the rest of the run.
      this.noting = false;
      this.noteFailure = textOf(error);
      return this.putAndStore(record);
    });
    if (notes.notes.inOrder !== true) return noted;
    noted.catch(() => undefined);
    return Promise.resolve();
  }

  // Once the run has ended and its last save is stored, its notes (and the core's hand-over lines
  // of its sends) are forgotten. Kept when that save fails: they are read when the campaign runs
  // again.
  async ended(): Promise<void> {
    const notes = this.notes;
    if (!notes || !this.persist) return;
    try {
      await this.persist.whenStored(this.persist.changeCount());
      await notes.notes.forget(notes.campaignId, this.run);
    } catch {
      // Kept for the next take-over.
    }
  }

  failed(failure: { recipientEmail: string; errorType?: string }): void {
    if (failure.errorType === 'unconfirmed') this.unconfirmed.add(normalizeEmail(failure.recipientEmail));
  }

  // After a progress save of `records`: settles at once, or, when the save carries the failed
  // record of a send that may have been delivered, once the save is stored.
  progressSaved(records: readonly DeliveryRecord[]): Promise<void> {
    this.forgetOnceStored();
    if (this.unconfirmed.size === 0) return Promise.resolve();
    let carried = false;
    for (const record of records) {
      // Still "sending": its failure is not on the record yet; a later save carries it.
      if (record.status !== 'sending' && this.unconfirmed.delete(normalizeEmail(record.recipientEmail))) {
        carried = true;
        if (this.unconfirmed.size === 0) break;
      }
    }
    return carried ? this.stored() : Promise.resolve();
  }

  // Every send noted so far is in the save just made: later notes go to the next segment, and the
  // segments up to this one are forgotten once the save is stored. The saves one write stores
  // (a run makes one per batch, a write takes those of a while) are forgotten in one command.
  private forgetOnceStored(): void {
    const notes = this.notes;
    if (!notes || !this.persist) return;
    const covered = this.segment;
    this.segment += 1;
    this.persist
      .whenStored(this.persist.changeCount(), { hasten: false })
      .then(() => {
        this.storedThrough = Math.max(this.storedThrough, covered);
        if (this.forgetQueued) return;
        this.forgetQueued = true;
        queueMicrotask(() => {
          this.forgetQueued = false;
          const through = this.storedThrough;
          if (through <= this.forgottenThrough) return;
          this.forgottenThrough = through;
          // One that fails is covered by the next (segments up to a number are forgotten).
          notes.notes.forget(notes.campaignId, this.run, through).catch(() => undefined);
        });
      })
      .catch(() => undefined);
  }

  private putAndStore(record: DeliveryRecord): Promise<void> {
    this.putInReport(record);
    if (!this.persist) return Promise.resolve();
    return this.persist.whenStored(this.persist.changeCount()).catch((error: unknown) => {
      // The note's own words come first: they say where the disk is full.
      const stored = `The delivery report could not be saved: ${textOf(error)}`;
      const reason = this.noteFailure ? `${this.noteFailure} ${stored}` : stored;
      if (!this.unrecorded) throw new Error(reason);
      this.unrecorded(reason);
    });
  }

  private stored(): Promise<void> {
    if (!this.persist) return Promise.resolve();
    return this.persist.whenStored(this.persist.changeCount()).catch(() => undefined);
  }
}

// A retried record, put in the campaign's report. An accepted retry is noted first, the way a run
// notes its accepted sends, so that a crash before the report is stored does not send it again;
// the note is forgotten once the report holding the record is stored. Settles once the record is
// in the report and, when its send could not be noted (or without notes), stored.
// `run` names the retry's notes: the core's hand-over line of its send went under it too, and goes
// with the note once the record is stored.
export async function saveRetried(
  record: DeliveryRecord,
  accepted: boolean,
  persist: ReportPersistence | undefined,
  putInReport: (record: DeliveryRecord) => void,
  notes?: RunNotes,
  run: string = noteRunName(),
): Promise<void> {
  let noted = false;
  if (accepted && notes) {
    try {
      await notes.notes.record(notes.campaignId, run, 0, [record]);
      noted = true;
    } catch {
      // The report store takes over.
    }
  }
  putInReport(record);
  if (!persist) return;
  if (noted && notes) {
    persist
      .whenStored(persist.changeCount(), { hasten: false })
      .then(() => notes.notes.forget(notes.campaignId, run))
      .catch(() => undefined);
    return;
  }
  if (accepted) await persist.whenStored(persist.changeCount()).catch(() => undefined);
  // A retry that failed leaves only its hand-over line, if any: forgotten once its record is stored.
  else if (notes) {
    persist
      .whenStored(persist.changeCount(), { hasten: false })
      .then(() => notes.notes.forget(notes.campaignId, run))
      .catch(() => undefined);
  }
}
