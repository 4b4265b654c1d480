// How long a campaign run waits for the report store. A delivery whose send was accepted ends
// once its record, put in the report at once, is stored; after a send whose hand-over was not
// confirmed (it may have been delivered), the progress save that first carries its failed record
// is waited for as a whole. The orchestrator keeps at most the batch size of deliveries going at
// once (a batch, or at no delay a window), so a crash repeats at most that many sends, never one
// whose record was stored. The rest of a progress save (failed attempts, the summary, the time)
// is written while the next sends go on.

import type { PersistApi } from '../platform/storage';
import { normalizeEmail } from './deliveryRecords';
import type { DeliveryRecord } from './deliveryTypes';

type ReportPersistence = Pick<PersistApi, 'flush' | 'changeCount' | 'whenStored'>;

export class RunSaves {
  // Recipients of sends that may have been delivered, whose failed record was in no waited save yet.
  private readonly unconfirmed = new Set<string>();

  constructor(private readonly persist: ReportPersistence | undefined) {}

  // After an accepted send's record was put in the report: settles once it is stored (or once its
  // save failed, which the store reports itself).
  accepted(): Promise<void> {
    return this.stored();
  }

  failed(failure: { recipientEmail: string; errorType?: string }): void {
    if (failure.errorType === 'unconfirmed') this.unconfirmed.add(normalizeEmail(failure.recipientEmail));
  }

  // After a progress save of `records`: settles at once, or, when the save carries the failed
  // record of a send that may have been delivered, once the save is stored.
  progressSaved(records: readonly DeliveryRecord[]): Promise<void> {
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

  private stored(): Promise<void> {
    if (!this.persist) return Promise.resolve();
    return this.persist.whenStored(this.persist.changeCount()).catch(() => undefined);
  }
}
