// Which failed delivery records may be sent again, and why the others are held back.
//
// "Retry failed" resends every record that can still succeed without doubt. Four kinds are held
// back from it: an authentication failure (the sender must be verified again first), a permanent
// refusal of the recipient's address or of the message's content (another send cannot succeed),
// and an unconfirmed hand-over (the message may already have been delivered). The last can still
// be retried one record at a time, as the user's deliberate choice.

import type { DeliveryError, DeliveryRecord } from './deliveryTypes';
import { isContentRefusal } from '../senders';

export type RetryHold = 'authentication' | 'permanent-recipient' | 'permanent-content' | 'unconfirmed';

// A temporary SMTP answer inside a failure text: a 4xx reply code ("451 …", "450-…") or a 4.x.x
// enhanced status code.
const TEMPORARY_REPLY = /(?:^|[\s:;(])4\d\d(?:[\s;,-]|$)/;
const TEMPORARY_STATUS = /(?:^|[\s:;(])4\.\d{1,3}\.\d{1,3}(?:[\s:;)]|$)/;

// A recipient failure is permanent unless the server said it was temporary.
export function isPermanentRecipientFailure(error: Pick<DeliveryError, 'type' | 'message'> | null | undefined): boolean {
  if (!error || error.type !== 'recipient') return false;
  const message = error.message ?? '';
  return !TEMPORARY_REPLY.test(message) && !TEMPORARY_STATUS.test(message);
}

export function retryHoldOf(record: Pick<DeliveryRecord, 'lastError'>): RetryHold | null {
  const error = record.lastError;
  if (!error) return null;
  if (error.type === 'authentication') return 'authentication';
  if (error.type === 'unconfirmed') return 'unconfirmed';
  if (isPermanentRecipientFailure(error)) return isContentRefusal(error.message) ? 'permanent-content' : 'permanent-recipient';
  return null;
}

function failedWithAttemptsLeft(record: DeliveryRecord): boolean {
  return record.status === 'failed' && record.attempts < record.maxAttempts;
}

// Part of "Retry failed": failed, attempts left, and nothing holding it back.
export function isRetryable(record: DeliveryRecord): boolean {
  return failedWithAttemptsLeft(record) && retryHoldOf(record) === null;
}

// Sent again by a resumed run by itself: as "Retry failed", and also after an authentication
// failure, because a resume verifies every sender's connection before it sends.
export function resumeSendsAgain(record: DeliveryRecord): boolean {
  if (!failedWithAttemptsLeft(record)) return false;
  const hold = retryHoldOf(record);
  return hold === null || hold === 'authentication';
}

// May be retried on its own: as above, and also an unconfirmed hand-over.
export function canRetryDeliberately(record: DeliveryRecord): boolean {
  if (!failedWithAttemptsLeft(record)) return false;
  const hold = retryHoldOf(record);
  return hold === null || hold === 'unconfirmed';
}

export function retryableRecords(records: readonly DeliveryRecord[]): DeliveryRecord[] {
  return records.filter(isRetryable);
}

// Failed records with attempts left that "Retry failed" leaves out, by reason.
export function heldBackCounts(records: readonly DeliveryRecord[]): { permanentRecipient: number; permanentContent: number; unconfirmed: number } {
  let permanentRecipient = 0;
  let permanentContent = 0;
  let unconfirmed = 0;
  for (const record of records) {
    if (!failedWithAttemptsLeft(record)) continue;
    const hold = retryHoldOf(record);
    if (hold === 'permanent-recipient') permanentRecipient += 1;
    else if (hold === 'permanent-content') permanentContent += 1;
    else if (hold === 'unconfirmed') unconfirmed += 1;
  }
  return { permanentRecipient, permanentContent, unconfirmed };
}

function plural(count: number, one: string, many: string): string {
  return `${count.toLocaleString()} ${count === 1 ? one : many}`;
}

// The report's note on what "Retry failed" leaves out and why; empty when it leaves nothing out.
export function heldBackNotes(records: readonly DeliveryRecord[]): string[] {
  const { permanentRecipient, permanentContent, unconfirmed } = heldBackCounts(records);
  const notes: string[] = [];
  if (permanentRecipient > 0) {
    notes.push(
      `${plural(permanentRecipient, 'recipient is', 'recipients are')} not in “Retry failed”: the receiving server refused the address permanently, so another send cannot succeed.`,
    );
  }
  if (permanentContent > 0) {
    notes.push(
      `${plural(permanentContent, 'recipient is', 'recipients are')} not in “Retry failed”: the receiving server refused the message for its content permanently, so the same message cannot succeed.`,
    );
  }
  if (unconfirmed > 0) {
    notes.push(
      `${plural(unconfirmed, 'recipient is', 'recipients are')} not in “Retry failed”: the server never confirmed the hand-over, so the message may already have been delivered. Use the record's own Retry to send it again deliberately.`,
    );
  }
  return notes;
}

// Why one record cannot be retried on its own, or null when it can.
export function deliberateRetryRefusal(record: DeliveryRecord): string | null {
  if (canRetryDeliberately(record)) return null;
  const hold = record.status === 'failed' ? retryHoldOf(record) : null;
  if (hold === 'permanent-recipient') {
    return `The receiving server refused ${record.recipientEmail} permanently; another send cannot succeed.`;
  }
  if (hold === 'permanent-content') {
    return `The receiving server refused the message to ${record.recipientEmail} for its content permanently; the same message cannot succeed.`;
  }
  return null;
}
