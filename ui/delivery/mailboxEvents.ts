// Applying the bounces and replies found in a sender's inbox to delivery records: which record an
// event belongs to, what it changes, and keeping those changes when a later save of the same
// records does not know about them yet.

import { changeRecord, normalizeEmail } from './deliveryRecords';
import { addressesOf } from './reportIndexes';
import type {
  BounceType,
  DeliveryRecord,
  DeliveryReport,
  DeliveryStatus,
  MailboxBounceEvent,
  MailboxReplyEvent,
  ReplyType,
} from './deliveryTypes';

export const BOUNCE_ELIGIBLE: ReadonlySet<DeliveryStatus> = new Set<DeliveryStatus>(['sent', 'delivered', 'failed']);
export const REPLY_ELIGIBLE: ReadonlySet<DeliveryStatus> = new Set<DeliveryStatus>(['sent', 'delivered', 'replied']);

// ---- finding the record --------------------------------------------------------------------------

// The time a record is ordered by: when it was sent, else when it last changed.
export function recordTime(record: DeliveryRecord): number {
  const time = Date.parse(record.sentAt ?? record.updatedAt);
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

export interface RecordLocation {
  campaignId: string;
  index: number;
}

// The newest record (by `recordTime`) whose address is `address` and whose status is eligible,
// across the reports in map order; among equal times the first in that order.
export function findEventRecord(
  reports: Readonly<Record<string, DeliveryReport>>,
  address: string,
  eligible: ReadonlySet<DeliveryStatus>,
): RecordLocation | null {
  const wanted = normalizeEmail(address);
  if (wanted === '') return null;
  let best: RecordLocation | null = null;
  let bestTime = Number.NEGATIVE_INFINITY;
  for (const [campaignId, report] of Object.entries(reports)) {
    const positions = addressesOf(report.records).get(wanted);
    if (!positions) continue;
    for (const position of positions) {
      const record = report.records[position];
      if (!eligible.has(record.status)) continue;
      const time = recordTime(record);
      if (best === null || time > bestTime) {
        best = { campaignId, index: position };
        bestTime = time;
      }
    }
  }
  return best;
}

// ---- what an event changes ---------------------------------------------------------------------

export function bounceMessage(event: Pick<MailboxBounceEvent, 'diagnostic' | 'bounceType' | 'category'>): string {
  const diagnostic = (event.diagnostic ?? '').trim();
  return diagnostic !== '' ? diagnostic : `${event.bounceType} bounce: ${event.category}`;
}

export function applyBounce(record: DeliveryRecord, event: MailboxBounceEvent, now: Date): DeliveryRecord {
  const at = now.toISOString();
  return changeRecord(record, {
    status: 'bounced',
    updatedAt: at,
    failedAt: at,
    bouncedAt: at,
    bounceType: event.bounceType as BounceType,
    bounceCategory: event.category,
    bounceEventId: event.eventId,
    lastError: { type: 'recipient', message: bounceMessage(event), occurredAt: at },
  });
}

// The reply's received time in ISO-8601 UTC form, or `now` when it has none that parses.
export function replyTime(receivedAt: string | null | undefined, now: Date): string {
  if (typeof receivedAt === 'string' && receivedAt.trim() !== '') {
    const time = new Date(receivedAt);
    if (!Number.isNaN(time.getTime())) return time.toISOString();
  }
  return now.toISOString();
}

function trimmedOrNull(text: string | null | undefined): string | null {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  return trimmed === '' ? null : trimmed;
}

export function isHumanReply(event: Pick<MailboxReplyEvent, 'replyType'>): boolean {
  return event.replyType === 'human';
}

export function applyReply(record: DeliveryRecord, event: MailboxReplyEvent, now: Date): DeliveryRecord {
  return changeRecord(record, {
    status: isHumanReply(event) ? 'replied' : record.status,
    updatedAt: now.toISOString(),
    repliedAt: replyTime(event.receivedAt, now),
    replyType: event.replyType as ReplyType,
    replySubject: trimmedOrNull(event.subject),
    replyPreview: trimmedOrNull(event.preview),
    replyEventId: event.eventId,
  });
}

// ---- keeping applied events across saves ---------------------------------------------------------

function later(a: string, b: string): string {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  if (Number.isNaN(ta)) return b;
  if (Number.isNaN(tb)) return a;
  return tb > ta ? b : a;
}

// Whether `applied` (the stored record after an event) carries an event that `incoming` (a newer
// save of the same record, made without knowledge of the event) lacks.
export function carriesUnknownEvent(applied: DeliveryRecord, incoming: DeliveryRecord): boolean {
  return (
    (applied.replyEventId !== null && applied.replyEventId !== incoming.replyEventId) ||
    (applied.bounceEventId !== null && applied.bounceEventId !== incoming.bounceEventId)
  );
}

// `incoming` with the reply and bounce that `applied` carries and `incoming` does not, each kept
// only while `incoming`'s status is still one the event applies to (a record that has been queued
// again for another send has moved on). The reply goes first: a bounce can follow an automatic
// reply, while a reply never applies after a bounce.
export function keepAppliedEvents(incoming: DeliveryRecord, applied: DeliveryRecord): DeliveryRecord {
  let record = incoming;
  if (applied.replyEventId !== null && applied.replyEventId !== record.replyEventId && REPLY_ELIGIBLE.has(record.status)) {
    record = changeRecord(record, {
      status: applied.status === 'replied' ? 'replied' : record.status,
      updatedAt: later(record.updatedAt, applied.updatedAt),
      repliedAt: applied.repliedAt,
      replyType: applied.replyType,
      replySubject: applied.replySubject,
      replyPreview: applied.replyPreview,
      replyEventId: applied.replyEventId,
    });
  }
  if (applied.bounceEventId !== null && applied.bounceEventId !== record.bounceEventId && BOUNCE_ELIGIBLE.has(record.status)) {
    record = changeRecord(record, {
      status: 'bounced',
      updatedAt: later(record.updatedAt, applied.updatedAt),
      failedAt: applied.failedAt,
      bouncedAt: applied.bouncedAt,
      bounceType: applied.bounceType,
      bounceCategory: applied.bounceCategory,
      bounceEventId: applied.bounceEventId,
      lastError: applied.lastError,
    });
  }
  return record;
}
