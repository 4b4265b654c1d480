// Test support: the core's notes of accepted sends, in memory.
import type { HandOverTag } from '../senders';
import type { AcceptedSendNotes } from '../delivery/acceptedSends';
import type { DeliveryRecord } from '../delivery/deliveryTypes';

interface Note {
  campaignId: string;
  run: string;
  segment: number;
  record: DeliveryRecord;
}

// `inOrder` (as the core's notes): a note is written when it is asked for, before anything asked
// after it; otherwise it is written a moment later, just before its answer.
export class MemoryNotes implements AcceptedSendNotes {
  notes: Note[] = [];
  failReads = false;
  // While set, writing a note fails with this text (a full disk).
  failRecords: string | null = null;

  constructor(readonly inOrder = true) {}

  record(campaignId: string, run: string, segment: number, records: readonly DeliveryRecord[]): Promise<void> {
    if (this.failRecords !== null) return Promise.reject(new Error(this.failRecords));
    const write = () => {
      for (const record of records) this.notes.push({ campaignId, run, segment, record: JSON.parse(JSON.stringify(record)) as DeliveryRecord });
    };
    if (this.inOrder) {
      write();
      return Promise.resolve();
    }
    return new Promise((resolve) => setTimeout(resolve, 1)).then(write);
  }

  // The line the core writes just before the end of a message goes to the server. It outlives the
  // run's segments, as the core's does.
  handOver(tag: HandOverTag, at = new Date().toISOString()): void {
    const line = { handOver: true, id: tag.recordId, campaignId: tag.campaignId, recipientEmail: tag.recipientEmail, attempt: tag.attempt, at };
    this.notes.push({ campaignId: tag.campaignId, run: tag.run, segment: Number.POSITIVE_INFINITY, record: line as unknown as DeliveryRecord });
  }

  async read(campaignId: string): Promise<unknown[]> {
    if (this.failReads) throw new Error('The accepted send note could not be read.');
    return this.notes.filter((note) => note.campaignId === campaignId).map((note) => note.record);
  }

  async forget(campaignId: string, run?: string, throughSegment?: number): Promise<void> {
    this.notes = this.notes.filter(
      (note) => note.campaignId !== campaignId || (run !== undefined && note.run !== run) || (throughSegment !== undefined && note.segment > throughSegment),
    );
  }

  of(campaignId: string): DeliveryRecord[] {
    return this.notes.filter((note) => note.campaignId === campaignId).map((note) => note.record);
  }
}
