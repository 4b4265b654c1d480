// Lookups over a report's records, built once per records list and carried over to the next list
// when a change keeps every record in its place: record position by id, positions by recipient
// address, the summary of the list and its number of sends in doubt. A change of one record then costs the same in a report of 50 or of 50,000 records.

import { normalizeEmail, originOf, sealList } from './deliveryRecords';
import { summarizeDeliveries } from './deliverySummary';
import type { DeliveryRecord, DeliveryStatus, DeliverySummary } from './deliveryTypes';
import { isInDoubt } from './outcomeCounts';

type Records = readonly DeliveryRecord[];

const positionIndexes = new WeakMap<Records, Map<string, number>>();
const summaries = new WeakMap<Records, DeliverySummary>();
const addressIndexes = new WeakMap<Records, Map<string, number[]>>();
const inDoubtCounts = new WeakMap<Records, number>();

// The list `records` was made from when it has the same length and the same record id at every
// changed position (so every record is where it was), and its changes; null otherwise.
function inPlaceOrigin(records: Records): { base: Records; changed: readonly number[] } | null {
  const origin = originOf(records);
  if (!origin || origin.base.length !== records.length) return null;
  for (const position of origin.changed) if (origin.base[position]?.id !== records[position]?.id) return null;
  return origin;
}

function positions(records: Records): Map<string, number> {
  let index = positionIndexes.get(records);
  if (!index) {
    // A list the tracker made from an earlier one by changing records in place keeps its lookup.
    const origin = inPlaceOrigin(records);
    const carried = origin ? positionIndexes.get(origin.base) : undefined;
    if (carried) {
      positionIndexes.set(records, carried);
      return carried;
    }
  }
  if (!index) {
    index = new Map();
    for (let position = 0; position < records.length; position += 1) {
      if (!index.has(records[position].id)) index.set(records[position].id, position);
    }
    positionIndexes.set(records, index);
  }
  return index;
}

// The position of the record with `id` (the first one, should an id repeat), or -1.
export function positionOf(records: Records, id: string): number {
  const position = positions(records).get(id);
  // An index carried over from an earlier list may know ids this list lacks.
  return position !== undefined && records[position]?.id === id ? position : -1;
}

export function summaryOf(records: Records): DeliverySummary {
  let summary = summaries.get(records);
  if (!summary) {
    const origin = inPlaceOrigin(records);
    const before = origin ? summaries.get(origin.base) : undefined;
    if (origin && before) {
      summary = before;
      for (const position of origin.changed) summary = withStatusChange(summary, origin.base[position].status, records[position].status);
      summaries.set(records, summary);
      return summary;
    }
  }
  if (!summary) {
    summary = summarizeDeliveries(records);
    summaries.set(records, summary);
  }
  return summary;
}

// The number of records in doubt: handed over, never confirmed, so they may have been delivered.
export function unconfirmedOf(records: Records): number {
  let count = inDoubtCounts.get(records);
  if (count !== undefined) return count;
  const origin = inPlaceOrigin(records);
  const before = origin ? inDoubtCounts.get(origin.base) : undefined;
  if (origin && before !== undefined) {
    count = before;
    for (const position of new Set(origin.changed)) count += inDoubtChange(origin.base[position], records[position]);
  } else {
    count = 0;
    for (const record of records) if (isInDoubt(record)) count += 1;
  }
  inDoubtCounts.set(records, count);
  return count;
}

function inDoubtChange(from: DeliveryRecord | null | undefined, to: DeliveryRecord): number {
  return (isInDoubt(to) ? 1 : 0) - (from && isInDoubt(from) ? 1 : 0);
}

function withStatusChange(summary: DeliverySummary, from: DeliveryStatus | null, to: DeliveryStatus): DeliverySummary {
  const changed = { ...summary };
  const counts = changed as unknown as Record<string, number>;
  if (from === null) changed.total += 1;
  else if (typeof counts[from] === 'number') counts[from] -= 1;
  if (typeof counts[to] === 'number') counts[to] += 1;
  changed.processed = changed.sent + changed.delivered + changed.failed + changed.bounced + changed.replied + changed.skipped + changed.cancelled;
  changed.remaining = Math.max(0, changed.total - changed.processed);
  changed.progress = changed.total === 0 ? 0 : Math.round((changed.processed * 100) / changed.total);
  return changed;
}

// A new sealed list with `record` (sealed) at `position`; the lookups of `records` carry over.
export function replaceAt(records: Records, position: number, record: DeliveryRecord): Records {
  const before = records[position];
  const next = records.slice();
  next[position] = record;
  const index = positionIndexes.get(records);
  if (index && before.id === record.id) positionIndexes.set(next, index);
  const summary = summaries.get(records);
  if (summary) summaries.set(next, withStatusChange(summary, before.status, record.status));
  const inDoubt = inDoubtCounts.get(records);
  if (inDoubt !== undefined) inDoubtCounts.set(next, inDoubt + inDoubtChange(before, record));
  const addresses = addressIndexes.get(records);
  if (addresses && normalizeEmail(before.recipientEmail) === normalizeEmail(record.recipientEmail)) addressIndexes.set(next, addresses);
  return sealList(next, { base: records, changed: [position] });
}

// A new sealed list with `record` (sealed) appended; the lookups of `records` carry over.
export function append(records: Records, record: DeliveryRecord): Records {
  const next = [...records, record];
  const index = positionIndexes.get(records);
  if (index) {
    if (!index.has(record.id)) index.set(record.id, next.length - 1);
    positionIndexes.set(next, index);
  }
  const summary = summaries.get(records);
  if (summary) summaries.set(next, withStatusChange(summary, null, record.status));
  const inDoubt = inDoubtCounts.get(records);
  if (inDoubt !== undefined) inDoubtCounts.set(next, inDoubt + inDoubtChange(null, record));
  return sealList(next, { base: records, changed: [next.length - 1] });
}

// The positions of each normalised recipient address, carried over by `replaceAt`.
export function addressesOf(records: Records): Map<string, number[]> {
  let index = addressIndexes.get(records);
  if (!index) {
    index = new Map();
    for (let position = 0; position < records.length; position += 1) {
      const address = normalizeEmail(records[position].recipientEmail);
      const known = index.get(address);
      if (known) known.push(position);
      else index.set(address, [position]);
    }
    addressIndexes.set(records, index);
  }
  return index;
}
