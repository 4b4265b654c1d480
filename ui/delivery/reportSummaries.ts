// What is kept with every delivery report besides its records, so that the screens that only
// show figures never need the records: the counts by status (`DeliverySummary`), the number of
// sends in doubt (failed records whose hand-over was never confirmed: they may have been
// delivered, and the cards count them apart from the failed ones) and, per sender, the sends
// accepted on each local date (what each sender's sent-today counter must at least show). It is stored as the report's head and written in the same transaction as the records
// it was computed from.

import { localDateKey } from '../senders/counters';
import { changedSince } from './deliveryRecords';
import { isDeliverySummary } from './deliverySummary';
import type { DeliveryRecord, DeliverySummary } from './deliveryTypes';

// Accepted sends per sender account id and local date ("YYYY-MM-DD" in `zone`).
export interface SentDays {
  zone: string;
  bySender: Record<string, Record<string, number>>;
}

export interface ReportSummary {
  campaignId: string;
  summary: DeliverySummary;
  savedAt: string;
  // Null when not known yet (a report stored before it was kept): computed from the records.
  sentDays: SentDays | null;
  // Null when not known yet, as the sent days.
  unconfirmed: number | null;
}

// The zone's name is asked of the platform again when the local UTC offset changes or a second
// has passed: asking builds a date formatter, which costs the web view a good part of a
// millisecond, and a run asks for every accepted send.
const ZONE_KEPT_MS = 1000;
let zoneKnown: { name: string; offset: number; at: number } | null = null;

export function currentZone(): string {
  const now = Date.now();
  const offset = new Date(now).getTimezoneOffset();
  if (zoneKnown && zoneKnown.offset === offset && now >= zoneKnown.at && now - zoneKnown.at < ZONE_KEPT_MS) return zoneKnown.name;
  let name: string;
  try {
    name = Intl.DateTimeFormat().resolvedOptions().timeZone || 'local';
  } catch {
    name = 'local';
  }
  zoneKnown = { name, offset, at: now };
  return name;
}

// The local date of a record's accepted send, by sender; null when it has none.
let dayKeys = new WeakMap<DeliveryRecord, string | null>();
let dayKeysZone = '';

function sentDayOf(record: DeliveryRecord, zone: string): string | null {
  if (zone !== dayKeysZone) {
    dayKeysZone = zone;
    dayKeys = new WeakMap();
  }
  const known = dayKeys.get(record);
  if (known !== undefined) return known;
  let key: string | null = null;
  if (record.sentAt && record.senderAccountId) {
    const sentAt = new Date(record.sentAt);
    if (!Number.isNaN(sentAt.getTime())) key = localDateKey(sentAt);
  }
  // Frozen records never change, so the key stays right for the object (in this zone).
  if (Object.isFrozen(record)) dayKeys.set(record, key);
  return key;
}

function add(days: Record<string, Record<string, number>>, record: DeliveryRecord, zone: string, step: number): void {
  const day = sentDayOf(record, zone);
  if (day === null || !record.senderAccountId) return;
  const sender = (days[record.senderAccountId] ??= {});
  const count = (sender[day] ?? 0) + step;
  if (count > 0) sender[day] = count;
  else {
    delete sender[day];
    if (Object.keys(sender).length === 0) delete days[record.senderAccountId];
  }
}

export function sentDaysOf(records: readonly DeliveryRecord[], zone: string = currentZone()): SentDays {
  const bySender: Record<string, Record<string, number>> = {};
  for (const record of records) add(bySender, record, zone, 1);
  return { zone, bySender };
}

function copyDays(days: SentDays): SentDays {
  const bySender: Record<string, Record<string, number>> = {};
  for (const [sender, counts] of Object.entries(days.bySender)) bySender[sender] = { ...counts };
  return { zone: days.zone, bySender };
}

// The sent days of `records`, from those of `earlier` (the list it was made from) when the lists
// tell which positions changed: the cost of a save then follows the number of changed records.
export function sentDaysAfter(
  records: readonly DeliveryRecord[],
  earlier: { records: readonly DeliveryRecord[]; days: SentDays | null } | null,
  zone: string = currentZone(),
): SentDays {
  if (earlier && earlier.days && earlier.days.zone === zone && records.length >= earlier.records.length) {
    const changed = changedSince(records, earlier.records);
    if (changed) {
      if (changed.length === 0) return earlier.days;
      const days = copyDays(earlier.days);
      for (const position of new Set(changed)) {
        const before = earlier.records[position];
        const after = records[position];
        if (before === after) continue;
        if (before) add(days.bySender, before, zone, -1);
        if (after) add(days.bySender, after, zone, 1);
      }
      return days;
    }
  }
  return sentDaysOf(records, zone);
}

// The days hold the figures of this time zone.
export function isCurrentSentDays(days: SentDays | null | undefined, zone: string = currentZone()): days is SentDays {
  return !!days && days.zone === zone;
}

export function isSentDays(value: unknown): value is SentDays {
  if (value === null || typeof value !== 'object') return false;
  const days = value as Record<string, unknown>;
  if (typeof days.zone !== 'string' || days.bySender === null || typeof days.bySender !== 'object') return false;
  for (const counts of Object.values(days.bySender as Record<string, unknown>)) {
    if (counts === null || typeof counts !== 'object') return false;
    for (const count of Object.values(counts as Record<string, unknown>)) {
      if (typeof count !== 'number' || !Number.isInteger(count) || count < 0) return false;
    }
  }
  return true;
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

// The stored head of a report, when it is one; the sent days and the number in doubt only when
// well-formed.
export function readReportSummary(campaignId: string, value: unknown): ReportSummary | null {
  if (value === null || typeof value !== 'object') return null;
  const head = value as Record<string, unknown>;
  if (!isDeliverySummary(head.summary) || typeof head.savedAt !== 'string') return null;
  return {
    campaignId: typeof head.campaignId === 'string' ? head.campaignId : campaignId,
    summary: head.summary,
    savedAt: head.savedAt,
    sentDays: isSentDays(head.sentDays) ? head.sentDays : null,
    unconfirmed: isCount(head.unconfirmed) && head.unconfirmed <= head.summary.failed ? head.unconfirmed : null,
  };
}

export function sameSentDays(a: SentDays | null, b: SentDays | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}
