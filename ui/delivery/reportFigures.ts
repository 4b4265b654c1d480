// What the delivery report dialog derives from a stored report: labels, retryable records, the
// visible records, the sender pool groups and the grouped failure reasons.

import type { DeliveryAttempt, DeliveryRecord, DeliveryStatus } from './deliveryTypes';
import { recordOutcome } from './outcomeCounts';
import { isRetryable } from './retryRules';
import { isContentRefusal } from '../senders';
import { searchNeedle, searchTexts } from '../kit';

export const ACCEPTED_STATUSES: readonly DeliveryStatus[] = ['sent', 'delivered', 'replied'];
export const FAILED_STATUSES: readonly DeliveryStatus[] = ['failed', 'bounced'];

export function isAccepted(status: DeliveryStatus): boolean {
  return ACCEPTED_STATUSES.includes(status);
}

export function isFailedClass(status: DeliveryStatus): boolean {
  return FAILED_STATUSES.includes(status);
}

export { canRetryDeliberately, heldBackNotes, isRetryable, retryableRecords, retryHoldOf } from './retryRules';

const STATUS_LABELS: Record<DeliveryStatus, string> = {
  queued: 'Queued',
  preparing: 'Preparing',
  sending: 'Sending',
  sent: 'Accepted by provider',
  delivered: 'Delivered',
  failed: 'Failed',
  bounced: 'Bounced',
  replied: 'Replied',
  skipped: 'Skipped',
  cancelled: 'Cancelled',
};

export function deliveryStatusLabel(record: Pick<DeliveryRecord, 'status' | 'providerTransport' | 'providerLabel'>): string {
  if (record.status !== 'sent') return STATUS_LABELS[record.status] ?? record.status;
  if (record.providerTransport === 'smtp') return `Accepted by ${record.providerLabel || 'SMTP'}`;
  if (record.providerTransport === 'api') return `Accepted via ${record.providerLabel || 'provider API'}`;
  return 'Accepted by provider';
}

export type ReportStatusFilter = 'all' | 'sent' | 'failed' | 'bounced' | 'replied' | 'skipped' | 'cancelled';

export const REPORT_STATUS_FILTERS: readonly { value: ReportStatusFilter; label: string }[] = [
  { value: 'all', label: 'All deliveries' },
  { value: 'sent', label: 'Accepted' },
  { value: 'failed', label: 'Failed' },
  { value: 'bounced', label: 'Bounced' },
  { value: 'replied', label: 'Replied' },
  { value: 'skipped', label: 'Skipped' },
  { value: 'cancelled', label: 'Cancelled' },
];

const REASON_LABELS: Record<string, string> = {
  authentication: 'Authentication',
  'rate-limit': 'Rate limit',
  recipient: 'Recipient',
  content: 'Content',
  smtp: 'SMTP',
  network: 'Network',
  unconfirmed: 'May have been delivered',
  validation: 'Validation',
  rendering: 'Rendering',
  unknown: 'Unknown',
  failed: 'Failed',
  skipped: 'Skipped',
};

export function failureReasonLabel(reason: string): string {
  return REASON_LABELS[reason] ?? (reason === '' ? reason : reason[0].toUpperCase() + reason.slice(1));
}

function attemptTexts(attempt: DeliveryAttempt): (string | null)[] {
  return [attempt.senderName, attempt.senderEmail, attempt.providerLabel, attempt.errorType, attempt.errorMessage, attempt.status];
}

function searchFields(record: DeliveryRecord): (string | null | undefined)[] {
  return [
    record.recipientName,
    record.recipientEmail,
    record.renderedSubject,
    record.status,
    record.providerLabel,
    record.providerTransport,
    record.providerAuthentication,
    record.lastError?.type,
    record.lastError?.message,
    record.replySubject,
    record.replyPreview,
    record.replyType,
    ...(record.attemptHistory ?? []).flatMap(attemptTexts),
  ];
}

// The lower-cased text the report's search looks through, made once per record.
export const reportSearchTexts = searchTexts(searchFields);

// The records in stored order that pass the status filter and hold the search text.
export function visibleReportRecords(records: readonly DeliveryRecord[], filter: ReportStatusFilter, search: string): readonly DeliveryRecord[] {
  const needle = searchNeedle(search);
  if (filter === 'all' && needle === '') return records;
  return records.filter((record) => (filter === 'all' || record.status === filter) && reportSearchTexts.matches(record, needle));
}

export interface ReportSenderGroup {
  key: string;
  name: string;
  address: string;
  provider: string;
  attempts: number;
  accepted: number;
  failed: number;
}

interface SenderFields {
  senderAccountId: string | null;
  senderEmail: string;
  senderName: string;
  providerLabel: string;
}

// The first of id, address and provider label that is present, even when empty.
function senderKey(fields: SenderFields): string {
  const present = [fields.senderAccountId, fields.senderEmail, fields.providerLabel].find((value) => value !== null && value !== undefined);
  return present ?? '';
}

// Groups of the sender pool summary, by accepted count, highest first.
export function reportSenderGroups(records: readonly DeliveryRecord[]): ReportSenderGroup[] {
  const groups = new Map<string, ReportSenderGroup>();
  const groupOf = (fields: SenderFields): ReportSenderGroup => {
    const key = senderKey(fields);
    let group = groups.get(key);
    if (!group) {
      group = {
        key,
        name: fields.senderName || fields.providerLabel || 'Sender',
        address: fields.senderEmail || '',
        provider: fields.providerLabel || 'Provider',
        attempts: 0,
        accepted: 0,
        failed: 0,
      };
      groups.set(key, group);
    }
    return group;
  };
  for (const record of records) {
    const history = record.attemptHistory ?? [];
    if (history.length === 0) {
      // A recipient not sent yet (or left out) made no attempt unless its counter says so. A send
      // in doubt is an attempt, neither accepted nor failed.
      const outcome = recordOutcome(record);
      const attempted = outcome === 'accepted' || outcome === 'failed' || outcome === 'unconfirmed';
      if (!attempted && record.attempts <= 0) continue;
      const group = groupOf(record);
      group.attempts += attempted ? Math.max(1, record.attempts) : record.attempts;
      if (outcome === 'accepted') group.accepted += 1;
      if (outcome === 'failed') group.failed += 1;
      continue;
    }
    for (const attempt of history) {
      const group = groupOf(attempt);
      group.attempts += 1;
      if (attempt.status === 'accepted') group.accepted += 1;
      if (attempt.status === 'failed' && attempt.errorType !== 'unconfirmed') group.failed += 1;
    }
  }
  // Array.prototype.sort is stable: equal counts keep their order of first appearance.
  return [...groups.values()].sort((a, b) => b.accepted - a.accepted);
}

export interface FailureReasonGroup {
  reason: string;
  label: string;
  count: number;
  retryable: number;
}

// A refusal of the message's content is stored as the recipient's (it fails the record and rests
// no sender) and is grouped apart, as content: the fix is in the message, not in the audience.
function failureReasonOf(record: DeliveryRecord): string {
  const error = record.lastError;
  if (error?.type === 'recipient' && record.status === 'failed' && isContentRefusal(error.message)) return 'content';
  return error?.type || (record.status === 'bounced' ? 'recipient' : record.status);
}

// Reasons of the failed, bounced and skipped records, most frequent first.
export function failureReasonGroups(records: readonly DeliveryRecord[]): FailureReasonGroup[] {
  const groups = new Map<string, FailureReasonGroup>();
  for (const record of records) {
    if (record.status !== 'failed' && record.status !== 'bounced' && record.status !== 'skipped') continue;
    const reason = failureReasonOf(record);
    let group = groups.get(reason);
    if (!group) {
      group = { reason, label: failureReasonLabel(reason), count: 0, retryable: 0 };
      groups.set(reason, group);
    }
    group.count += 1;
    if (isRetryable(record)) group.retryable += 1;
  }
  return [...groups.values()].sort((a, b) => b.count - a.count);
}

// The provider named in the header: the first accepted record's real label.
export function headerProviderLabel(records: readonly DeliveryRecord[]): string {
  const found = records.find((record) => isAccepted(record.status) && record.providerLabel && record.providerLabel !== 'Provider');
  return found ? found.providerLabel : 'sender provider';
}

// The status label of the first accepted record, for the note under the table.
export function acceptedLabelOf(records: readonly DeliveryRecord[]): string {
  const found = records.find((record) => isAccepted(record.status));
  return found ? deliveryStatusLabel(found) : 'Accepted by provider';
}

export interface ErrorCell {
  kind: 'reply' | 'error' | 'none';
  title: string;
  detail: string;
  preview: string | null;
}

export function errorCellOf(record: DeliveryRecord): ErrorCell {
  if (record.replyType) {
    return {
      kind: 'reply',
      title: record.replyType === 'human' ? 'Reply received' : 'Automatic reply',
      detail: record.replySubject || 'No reply subject',
      preview: record.replyPreview || null,
    };
  }
  if (record.lastError) return { kind: 'error', title: record.lastError.type, detail: record.lastError.message, preview: null };
  return { kind: 'none', title: '—', detail: '', preview: null };
}
