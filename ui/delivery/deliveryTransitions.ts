// The status changes of one delivery record during a run. Each takes a sealed record and the
// current time and returns the changed record (sealed), or the same record when nothing changes.

import { changeRecord, createAttemptId, normalizeDeliveryMode, sealRecord, uniqueSortedTags } from './deliveryRecords';
import type {
  DeliveryAttempt,
  DeliveryFailure,
  DeliveryRecord,
  RenderedDeliveryContent,
  SenderProviderInfo,
} from './deliveryTypes';

function providerFields(provider: SenderProviderInfo) {
  return {
    providerId: provider.providerId,
    providerLabel: provider.providerLabel,
    providerTransport: provider.transport,
    providerAuthentication: provider.authentication,
    senderAccountId: provider.senderAccountId,
    senderName: provider.senderName,
    senderEmail: provider.senderEmail,
  };
}

// Milliseconds from start to completion, at least 0; null when a time does not parse.
export function attemptDuration(startedAt: string, completedAt: string): number | null {
  const start = Date.parse(startedAt);
  const end = Date.parse(completedAt);
  if (Number.isNaN(start) || Number.isNaN(end)) return null;
  return Math.max(0, end - start);
}

// The history with its newest attempt still in "sending" closed; the same list when there is none.
function closeNewestSending(
  history: readonly DeliveryAttempt[],
  at: string,
  outcome: { status: 'accepted' } | { status: 'failed'; failure: DeliveryFailure },
): readonly DeliveryAttempt[] {
  for (let index = history.length - 1; index >= 0; index -= 1) {
    const attempt = history[index];
    if (attempt.status !== 'sending') continue;
    const closed: DeliveryAttempt = {
      ...attempt,
      status: outcome.status,
      completedAt: at,
      durationMs: attemptDuration(attempt.startedAt, at),
      errorType: outcome.status === 'failed' ? outcome.failure.type : null,
      errorMessage: outcome.status === 'failed' ? outcome.failure.message.trim() : null,
    };
    const next = [...history];
    next[index] = closed;
    return next;
  }
  return history;
}

export function markSending(record: DeliveryRecord, now: Date, provider?: SenderProviderInfo | null, attemptId?: string): DeliveryRecord {
  const at = now.toISOString();
  const attempts = record.attempts + 1;
  const stamped = provider ? providerFields(provider) : null;
  const attempt: DeliveryAttempt = {
    id: attemptId ?? createAttemptId(now.getTime()),
    sequence: attempts,
    status: 'sending',
    senderAccountId: stamped ? stamped.senderAccountId : (record.senderAccountId ?? null),
    senderName: stamped ? stamped.senderName : (record.senderName ?? ''),
    senderEmail: stamped ? stamped.senderEmail : (record.senderEmail ?? ''),
    providerId: stamped ? stamped.providerId : (record.providerId ?? null),
    providerLabel: stamped ? stamped.providerLabel : (record.providerLabel ?? 'Provider'),
    providerTransport: stamped ? stamped.providerTransport : (record.providerTransport ?? 'unknown'),
    providerAuthentication: stamped ? stamped.providerAuthentication : (record.providerAuthentication ?? 'unknown'),
    startedAt: at,
    completedAt: null,
    durationMs: null,
    errorType: null,
    errorMessage: null,
  };
  return changeRecord(record, {
    ...(stamped ?? {}),
    status: 'sending',
    attempts,
    startedAt: record.startedAt ?? at,
    updatedAt: at,
    lastError: null,
    attemptHistory: [...record.attemptHistory, attempt],
  });
}

export function markAttemptFailed(record: DeliveryRecord, failure: DeliveryFailure, now: Date): DeliveryRecord {
  const at = now.toISOString();
  return changeRecord(record, {
    attemptHistory: closeNewestSending(record.attemptHistory, at, { status: 'failed', failure }),
    updatedAt: at,
    lastError: { type: failure.type, message: failure.message, occurredAt: at },
  });
}

export function markSent(record: DeliveryRecord, now: Date, provider?: SenderProviderInfo | null): DeliveryRecord {
  const at = now.toISOString();
  return changeRecord(record, {
    ...(provider ? providerFields(provider) : {}),
    status: 'sent',
    attemptHistory: closeNewestSending(record.attemptHistory, at, { status: 'accepted' }),
    sentAt: at,
    updatedAt: at,
    failedAt: null,
    lastError: null,
  });
}

export function markFailed(record: DeliveryRecord, failure: DeliveryFailure, now: Date): DeliveryRecord {
  const at = now.toISOString();
  return changeRecord(record, {
    status: 'failed',
    attemptHistory: closeNewestSending(record.attemptHistory, at, { status: 'failed', failure }),
    failedAt: at,
    updatedAt: at,
    lastError: { type: failure.type, message: failure.message, occurredAt: at },
  });
}

export function markSkipped(record: DeliveryRecord, message: string, now: Date): DeliveryRecord {
  const at = now.toISOString();
  return changeRecord(record, {
    status: 'skipped',
    updatedAt: at,
    lastError: { type: 'validation', message: message.trim(), occurredAt: at },
  });
}

export function canRetry(record: DeliveryRecord): boolean {
  return record.status === 'failed' && record.attempts < record.maxAttempts;
}

// Back to "queued" for a failed record with attempts left; the same record otherwise.
export function requeueForRetry(record: DeliveryRecord, now: Date): DeliveryRecord {
  if (!canRetry(record)) return record;
  return changeRecord(record, { status: 'queued', updatedAt: now.toISOString() });
}

export function saveRenderedContent(record: DeliveryRecord, rendered: RenderedDeliveryContent, now: Date): DeliveryRecord {
  return sealRecord({
    ...record,
    renderedSubject: rendered.subject,
    renderedPlainText: rendered.plainText,
    renderedHtml: rendered.html,
    renderedSenderName: rendered.senderName,
    deliveryMode: normalizeDeliveryMode(rendered.deliveryMode),
    renderedPdfEmailMessage: rendered.pdfEmailMessage ?? '',
    renderedPdfFileName: rendered.pdfFileName ?? '',
    renderedPdfHtml: rendered.pdfHtml ?? '',
    unresolvedTags: uniqueSortedTags(rendered.unresolvedTags),
    usedMergeTags: uniqueSortedTags(rendered.usedMergeTags),
    updatedAt: now.toISOString(),
  });
}
