// The content of one delivery: from a freshly rendered message at preparation, or from the
// rendered fields saved on its record when a run resumes. Nothing is rendered again on resume.

import { normalizeDeliveryMode } from '../../delivery/deliveryRecords';
import type { DeliveryErrorType, DeliveryRecord } from '../../delivery/deliveryTypes';
import type { RenderedMessage } from '../renderer/messageRenderer';
import { resumeSendsAgain } from '../../delivery/retryRules';
import type { PreparedDelivery } from './orchestratorTypes';

export function preparedFromMessage(record: DeliveryRecord, message: RenderedMessage): PreparedDelivery {
  return {
    deliveryId: record.id,
    campaignId: record.campaignId,
    contactId: record.contactId,
    recipientEmail: record.recipientEmail,
    recipientName: record.recipientName,
    subject: message.subject,
    plainText: message.plainText,
    html: message.html,
    senderName: message.senderName,
    deliveryMode: normalizeDeliveryMode(message.deliveryMode),
    pdfEmailMessage: message.pdfEmailMessage,
    pdfFileName: message.pdfFileName,
    pdfHtml: message.pdfHtml,
    unresolvedTags: [...message.unresolvedTags],
    usedMergeTags: [...message.usedMergeTags],
  };
}

export function preparedFromRecord(record: DeliveryRecord, primarySenderName: string): PreparedDelivery {
  return {
    deliveryId: record.id,
    campaignId: record.campaignId,
    contactId: record.contactId,
    recipientEmail: record.recipientEmail,
    recipientName: record.recipientName,
    subject: record.renderedSubject,
    plainText: record.renderedPlainText,
    html: record.renderedHtml,
    senderName: record.renderedSenderName || record.senderName || primarySenderName,
    deliveryMode: normalizeDeliveryMode(record.deliveryMode),
    pdfEmailMessage: record.renderedPdfEmailMessage ?? '',
    pdfFileName: record.renderedPdfFileName ?? '',
    pdfHtml: record.renderedPdfHtml ?? '',
    unresolvedTags: [...record.unresolvedTags],
    usedMergeTags: [...record.usedMergeTags],
  };
}

// A failed record that a resumed run sends again by itself: attempts left, and neither a permanent
// refusal of the address nor a hand-over that may have been delivered (the rules of "Retry failed").
export function retriesByItself(record: DeliveryRecord): boolean {
  return resumeSendsAgain(record);
}

// A stored record as a resumed run takes it over: unsettled records and failed ones it retries
// by itself go back to "queued"; everything else stays as it is.
export function takeOverRecord(record: DeliveryRecord, now: Date): DeliveryRecord {
  const at = now.toISOString();
  switch (record.status) {
    case 'preparing':
    case 'sending':
    case 'cancelled':
      return { ...record, status: 'queued', updatedAt: at };
    case 'failed':
      return retriesByItself(record) ? { ...record, status: 'queued', updatedAt: at, failedAt: null, lastError: null } : record;
    default:
      return record;
  }
}

const MAY_HAVE_BEEN_DELIVERED = /may have been delivered/i;

// The message of an unconfirmed hand-over says that the message may have been delivered.
export function unconfirmedMessage(message: string): string {
  return MAY_HAVE_BEEN_DELIVERED.test(message) ? message : `${message.trim()} The message may have been delivered.`.trim();
}

// The record's error type for a failure type of the sending service.
export function deliveryErrorTypeOf(errorType: string | undefined): DeliveryErrorType {
  switch (errorType) {
    case 'authentication':
    case 'rate-limit':
    case 'recipient':
    case 'network':
    case 'unconfirmed':
      return errorType;
    default:
      return 'smtp';
  }
}

// The message a thrown value carries, or `fallback` when it carries none.
export function messageOf(error: unknown, fallback: string): string {
  const message = typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : undefined;
  return typeof message === 'string' && message.trim() !== '' ? message : fallback;
}
