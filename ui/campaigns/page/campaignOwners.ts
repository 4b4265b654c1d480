// Who owns a campaign's records now. A campaign's records have one owner at a time: its run, or
// its retries. A start waits until the campaign's retries have ended, and a retry is refused while
// the campaign runs or is starting. A start request stays under way until its run is registered,
// so a pause or a change made at any moment of it withdraws it. Every question of that rule is
// answered here, and nowhere else.

import type { CampaignStatus } from '../../campaignDomain/types';

// Who asked for a start: the user (a card, the runner monitor, the preflight dialog) or the
// scheduler, whose start stands only while the campaign is still scheduled and due.
export type StartOrigin = 'user' | 'scheduler';

export interface StartRequest {
  origin: StartOrigin;
  // The campaign's status when the start was asked for; a user's start stands while it is the same.
  status: CampaignStatus;
  withdrawn: boolean;
  // The sends noted by earlier runs and retries were put in the stored report for this start.
  notesTakenOver: boolean;
}

// Retries in flight per campaign, and a promise that settles when the campaign has none.
class RetryCounts {
  private readonly busy = new Map<string, { count: number; idle: Promise<void>; settle: () => void }>();

  has(campaignId: string): boolean {
    return this.busy.has(campaignId);
  }

  // Marks a retry of the campaign under way; the returned function ends it.
  begin(campaignId: string): () => void {
    let entry = this.busy.get(campaignId);
    if (!entry) {
      let settle: () => void = () => {};
      const idle = new Promise<void>((resolve) => (settle = resolve));
      entry = { count: 0, idle, settle };
      this.busy.set(campaignId, entry);
    }
    entry.count += 1;
    const owned = entry;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      owned.count -= 1;
      if (owned.count > 0) return;
      this.busy.delete(campaignId);
      owned.settle();
    };
  }

  idle(campaignId: string): Promise<void> {
    return this.busy.get(campaignId)?.idle ?? Promise.resolve();
  }

  // Settles once the retries under way now have ended: true, or false at once when there are none.
  async allIdle(): Promise<boolean> {
    if (this.busy.size === 0) return false;
    await Promise.all([...this.busy.values()].map((entry) => entry.idle));
    return true;
  }
}

export class CampaignOwners {
  // The run of each campaign with one in progress; settles after the run's result is handled.
  private readonly runs = new Map<string, Promise<void>>();
  // Campaigns whose start request is under way (the preflight and its dialog included).
  private readonly starting = new Map<string, StartRequest>();
  private readonly retries = new RetryCounts();

  isRunning(campaignId: string): boolean {
    return this.runs.has(campaignId);
  }

  runOf(campaignId: string): Promise<void> | undefined {
    return this.runs.get(campaignId);
  }

  isStarting(campaignId: string): boolean {
    return this.starting.has(campaignId);
  }

  // ---- starts -----------------------------------------------------------------------------------

  // A new start request may begin: the campaign neither runs nor has one under way.
  mayRequestStart(campaignId: string): boolean {
    return !this.runs.has(campaignId) && !this.starting.has(campaignId);
  }

  beginStart(campaignId: string, origin: StartOrigin, status: CampaignStatus): StartRequest {
    const request: StartRequest = { origin, status, withdrawn: false, notesTakenOver: false };
    this.starting.set(campaignId, request);
    return request;
  }

  startOf(campaignId: string): StartRequest | undefined {
    return this.starting.get(campaignId);
  }

  // The request is still the campaign's own, not withdrawn, and neither a run nor a retry owns the
  // campaign's records.
  holds(campaignId: string, request: StartRequest): boolean {
    if (request.withdrawn || this.starting.get(campaignId) !== request) return false;
    return this.recordsFree(campaignId);
  }

  // Waits while retries of the campaign own its records, unless the request is withdrawn meanwhile.
  async retriesEnded(campaignId: string, request: StartRequest): Promise<void> {
    while (this.retries.has(campaignId) && !request.withdrawn) await this.retries.idle(campaignId);
  }

  // Ends the request when it is still the campaign's.
  endStart(campaignId: string, request: StartRequest): void {
    if (this.starting.get(campaignId) === request) this.starting.delete(campaignId);
  }

  // Ends the campaign's request under way, whichever it is (its dialog was answered or replaced).
  dropStart(campaignId: string): void {
    this.starting.delete(campaignId);
  }

  // Withdraws the campaign's request under way, so that its next look at itself ends it; false
  // when there is none.
  withdrawStart(campaignId: string): boolean {
    const request = this.starting.get(campaignId);
    if (!request) return false;
    request.withdrawn = true;
    this.starting.delete(campaignId);
    return true;
  }

  // ---- runs -------------------------------------------------------------------------------------

  // Neither a run nor a retry owns the campaign's records: a run may begin, and the sends noted by
  // earlier runs and retries may be put in the stored report.
  recordsFree(campaignId: string): boolean {
    return !this.runs.has(campaignId) && !this.retries.has(campaignId);
  }

  beginRun(campaignId: string, finished: Promise<void>): void {
    this.runs.set(campaignId, finished);
  }

  endRun(campaignId: string): void {
    this.runs.delete(campaignId);
  }

  // ---- retries ----------------------------------------------------------------------------------

  // A retry may begin: no run or start owns the campaign's records.
  mayRetry(campaignId: string): boolean {
    return !this.runs.has(campaignId) && !this.starting.has(campaignId);
  }

  // Marks a retry of the campaign under way. `first`: no other retry of the campaign was; `end`
  // ends this one.
  beginRetry(campaignId: string): { first: boolean; end: () => void } {
    const first = !this.retries.has(campaignId);
    return { first, end: this.retries.begin(campaignId) };
  }

  // Settles once the retries under way now have ended: true, or false at once when there are none.
  allRetriesIdle(): Promise<boolean> {
    return this.retries.allIdle();
  }
}
