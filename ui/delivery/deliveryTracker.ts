// The orchestrator's in-memory delivery records: one per recipient, kept by id and per campaign
// in creation order. Records are sealed values (deliveryRecords.ts): what the tracker hands out
// cannot be changed by the caller, a record that did not change is the same object in every list
// handed out, and each list knows where it differs from the one before, so a save of the
// campaign's records costs only what changed.

import {
  completeRecord,
  createDeliveryId,
  createRecord,
  sealList,
  type DeliveryContact,
} from './deliveryRecords';
import { StatusCounts, summarizeDeliveries } from './deliverySummary';
import {
  markAttemptFailed,
  markFailed,
  markSending,
  markSent,
  markSkipped,
  requeueForRetry,
  saveRenderedContent,
} from './deliveryTransitions';
import type {
  DeliveryFailure,
  DeliveryRecord,
  DeliverySummary,
  RenderedDeliveryContent,
  SenderProviderInfo,
} from './deliveryTypes';

// One campaign's records by id in creation order, and what changed since the last list handed out.
interface CampaignRecords {
  byId: Map<string, DeliveryRecord>;
  // Position of each record; null after a record left the campaign (rebuilt when next needed).
  positions: Map<string, number> | null;
  // The last list handed out, and the positions changed since (null: not known).
  list: readonly DeliveryRecord[] | null;
  changed: Set<number> | null;
  counts: StatusCounts;
}

// The list before with the records at `changed` taken anew: a copy of a list is far cheaper than a
// walk over the map. Records added since (positions past the end) are appended in order.
function patchedList(base: readonly DeliveryRecord[], changed: readonly number[], byId: ReadonlyMap<string, DeliveryRecord>): DeliveryRecord[] {
  if (byId.size < base.length) return Array.from(byId.values());
  const list = base.slice();
  let added = false;
  for (const position of changed) {
    if (position >= base.length) added = true;
    else list[position] = byId.get(base[position].id) as DeliveryRecord;
  }
  if (!added) return list;
  let position = 0;
  for (const record of byId.values()) {
    if (position >= base.length) list.push(record);
    position += 1;
  }
  return list;
}

export class DeliveryTracker {
  private readonly campaignOf = new Map<string, string>();
  private readonly campaigns = new Map<string, CampaignRecords>();

  // A record id not yet held by the tracker.
  private freshId(now: number): string {
    for (;;) {
      const id = createDeliveryId(now);
      if (!this.campaignOf.has(id)) return id;
    }
  }

  private put(record: DeliveryRecord): void {
    const previous = this.campaignOf.get(record.id);
    if (previous !== undefined && previous !== record.campaignId) {
      const left = this.campaigns.get(previous);
      const before = left?.byId.get(record.id);
      if (left && before) {
        left.byId.delete(record.id);
        left.counts.change(before.status, null);
        left.positions = null;
        left.changed = null;
      }
    }
    let entry = this.campaigns.get(record.campaignId);
    if (!entry) {
      entry = { byId: new Map(), positions: new Map(), list: null, changed: null, counts: new StatusCounts() };
      this.campaigns.set(record.campaignId, entry);
    }
    const before = entry.byId.get(record.id);
    const known = before !== undefined;
    entry.counts.change(before ? before.status : null, record.status);
    entry.byId.set(record.id, record);
    if (entry.positions && !known) entry.positions.set(record.id, entry.byId.size - 1);
    const position = entry.positions?.get(record.id);
    if (entry.changed && position !== undefined) entry.changed.add(position);
    else entry.changed = null;
    this.campaignOf.set(record.id, record.campaignId);
  }

  // Applies `change` to the record with `id`; an unknown id does nothing.
  private update(id: string, change: (record: DeliveryRecord) => DeliveryRecord): void {
    const record = this.getById(id);
    if (!record) return;
    const next = change(record);
    if (next !== record) this.put(next);
  }

  createRecord(input: { campaignId: string; contact: DeliveryContact; maxAttempts?: number; provider?: SenderProviderInfo | null }): DeliveryRecord {
    const now = new Date();
    const record = createRecord(input, now, this.freshId(now.getTime()));
    this.put(record);
    return record;
  }

  createRecords(campaignId: string, contacts: readonly DeliveryContact[], maxAttempts = 3, provider?: SenderProviderInfo | null): DeliveryRecord[] {
    return contacts.map((contact) => this.createRecord({ campaignId, contact, maxAttempts, provider }));
  }

  getById(id: string): DeliveryRecord | undefined {
    const campaignId = this.campaignOf.get(id);
    return campaignId === undefined ? undefined : this.campaigns.get(campaignId)?.byId.get(id);
  }

  // The campaign's records in creation order. The list is read-only (copy it to change it) and
  // its records are frozen; while nothing changes the same list is handed out again. The report store keeps
  // such a list as it is, and learns from it which records changed since the list before.
  getByCampaign(campaignId: string): readonly DeliveryRecord[] {
    const entry = this.campaigns.get(campaignId);
    if (!entry) return sealList([]);
    if (entry.list && entry.changed && entry.changed.size === 0) return entry.list;
    const origin = entry.list && entry.changed ? { base: entry.list, changed: [...entry.changed] } : null;
    const list = sealList(origin ? patchedList(origin.base, origin.changed, entry.byId) : Array.from(entry.byId.values()), origin);
    if (!entry.positions) entry.positions = new Map(Array.from(entry.byId.keys(), (id, position) => [id, position]));
    entry.list = list;
    entry.changed = new Set();
    return list;
  }

  upsertRecord(record: DeliveryRecord): void {
    this.put(completeRecord(record));
  }

  upsertRecords(records: readonly DeliveryRecord[]): void {
    for (const record of records) this.upsertRecord(record);
  }

  saveRenderedContent(id: string, rendered: RenderedDeliveryContent): void {
    this.update(id, (record) => saveRenderedContent(record, rendered, new Date()));
  }

  markSending(id: string, provider?: SenderProviderInfo | null): void {
    this.update(id, (record) => markSending(record, new Date(), provider));
  }

  markAttemptFailed(id: string, failure: DeliveryFailure): void {
    this.update(id, (record) => markAttemptFailed(record, failure, new Date()));
  }

  markSent(id: string, provider?: SenderProviderInfo | null): void {
    this.update(id, (record) => markSent(record, new Date(), provider));
  }

  markFailed(id: string, failure: DeliveryFailure): void {
    this.update(id, (record) => markFailed(record, failure, new Date()));
  }

  markSkipped(id: string, message: string): void {
    this.update(id, (record) => markSkipped(record, message, new Date()));
  }

  // Whether the record went back to "queued" (a failed record with attempts left).
  retry(id: string): boolean {
    let requeued = false;
    this.update(id, (record) => {
      const next = requeueForRetry(record, new Date());
      requeued = next !== record;
      return next;
    });
    return requeued;
  }

  getSummary(campaignId: string): DeliverySummary {
    const entry = this.campaigns.get(campaignId);
    return entry ? entry.counts.summary() : summarizeDeliveries([]);
  }

  removeCampaign(campaignId: string): void {
    const entry = this.campaigns.get(campaignId);
    if (!entry) return;
    for (const id of entry.byId.keys()) this.campaignOf.delete(id);
    this.campaigns.delete(campaignId);
  }
}
