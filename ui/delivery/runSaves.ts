// How long a campaign run waits for the report store after a batch. The next batch starts once
// every send of the batch that may have reached its recipient is stored: the records of accepted
// sends (put in the report one by one as they are accepted) and, when a send's hand-over was not
// confirmed, the batch's own save. A crash then repeats at most the sends of the batch in
// progress, never one of an earlier batch. The rest of the batch's save (failed attempts, the
// summary, the time) is written while the next batch sends.

import type { PersistApi } from '../platform/storage';

type ReportPersistence = Pick<PersistApi, 'flush' | 'changeCount' | 'whenStored'>;

export class RunSaves {
  // The store's change that holds the latest accepted send, and whether a send of the batch may
  // have been delivered without being accepted.
  private acceptedChange = 0;
  private unconfirmed = false;

  constructor(private readonly persist: ReportPersistence | undefined) {}

  // After an accepted send's record was put in the report.
  accepted(): void {
    if (this.persist) this.acceptedChange = this.persist.changeCount();
  }

  failed(failure: { errorType?: string }): void {
    if (failure.errorType === 'unconfirmed') this.unconfirmed = true;
  }

  // After the batch's save: settles once what the next batch must not start without is stored.
  batchSaved(): Promise<void> {
    if (!this.persist) return Promise.resolve();
    const change = this.unconfirmed ? this.persist.changeCount() : this.acceptedChange;
    this.unconfirmed = false;
    return this.persist.whenStored(change);
  }
}
