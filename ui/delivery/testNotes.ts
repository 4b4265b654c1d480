// Test support: the core's notes of accepted sends, in memory.
import type { AcceptedSendNotes } from './acceptedSends';
import type { DeliveryRecord } from './deliveryTypes';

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

  constructor(readonly inOrder = true) {}

  record(campaignId: string, run: string, segment: number, records: readonly DeliveryRecord[]): Promise<void> {
    const write = () => {
      for (const record of records) this.notes.push({ campaignId, run, segment, record: JSON.parse(JSON.stringify(record)) as DeliveryRecord });
    };
    if (this.inOrder) {
      write();
      return Promise.resolve();
    }
    return new Promise((resolve) => setTimeout(resolve, 1)).then(write);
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
