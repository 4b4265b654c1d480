// Records of every delivery of a campaign: one record per recipient with the history of its send
// attempts, the per-campaign summary, the queue phases, the persisted report and the mailbox
// events (bounces and replies found by the scans) that change records after the run.
//
// Delivery records and attempts are immutable values: the tracker and the report store replace a
// record on every change and hand out frozen objects (see deliveryRecords.ts).

import type { ProviderId } from '../senders';

export type DeliveryStatus =
  | 'queued'
  | 'preparing'
  | 'sending'
  | 'sent'
  | 'delivered'
  | 'failed'
  | 'bounced'
  | 'replied'
  | 'skipped'
  | 'cancelled';

export const DELIVERY_STATUSES: readonly DeliveryStatus[] = [
  'queued', 'preparing', 'sending', 'sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped', 'cancelled',
];

// Statuses that count as processed: the record needs no further send in this run.
export const TERMINAL_DELIVERY_STATUSES: readonly DeliveryStatus[] = ['sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped', 'cancelled'];

export type DeliveryErrorType =
  | 'authentication'
  | 'rate-limit'
  | 'recipient'
  | 'network'
  | 'unconfirmed'
  | 'smtp'
  | 'rendering'
  | 'validation'
  | 'unknown';

export type ProviderTransportKind = 'api' | 'smtp' | 'unknown';
export type DeliveryMode = 'email' | 'pdf-attachment';
export type DeliveryAttemptStatus = 'sending' | 'accepted' | 'failed';
export type BounceType = 'hard' | 'soft';
export type ReplyType = 'human' | 'auto-reply';

export interface DeliveryError {
  readonly type: DeliveryErrorType;
  readonly message: string;
  readonly occurredAt: string;
}

// What went wrong in one send, as the orchestrator reports it to the tracker.
export interface DeliveryFailure {
  type: DeliveryErrorType;
  message: string;
}

export interface DeliveryAttempt {
  readonly id: string;
  readonly sequence: number;
  readonly status: DeliveryAttemptStatus;
  readonly senderAccountId: string | null;
  readonly senderName: string;
  readonly senderEmail: string;
  readonly providerId: ProviderId | null;
  readonly providerLabel: string;
  readonly providerTransport: ProviderTransportKind;
  readonly providerAuthentication: string;
  readonly startedAt: string;
  readonly completedAt: string | null;
  readonly durationMs: number | null;
  readonly errorType: DeliveryErrorType | null;
  readonly errorMessage: string | null;
}

export interface DeliveryRecord {
  readonly id: string;
  readonly campaignId: string;
  readonly contactId: string;
  readonly recipientEmail: string;
  readonly recipientName: string;
  readonly status: DeliveryStatus;
  readonly providerId: ProviderId | null;
  readonly providerLabel: string;
  readonly providerTransport: ProviderTransportKind;
  readonly providerAuthentication: string;
  readonly senderAccountId: string | null;
  readonly senderName: string;
  readonly senderEmail: string;
  readonly attemptHistory: readonly DeliveryAttempt[];
  readonly attempts: number;
  readonly maxAttempts: number;
  readonly queuedAt: string;
  readonly updatedAt: string;
  readonly startedAt: string | null;
  readonly sentAt: string | null;
  readonly deliveredAt: string | null;
  readonly failedAt: string | null;
  readonly bouncedAt: string | null;
  readonly bounceType: BounceType | null;
  readonly bounceCategory: string | null;
  readonly bounceEventId: string | null;
  readonly repliedAt: string | null;
  readonly replyType: ReplyType | null;
  readonly replySubject: string | null;
  readonly replyPreview: string | null;
  readonly replyEventId: string | null;
  readonly lastError: DeliveryError | null;
  readonly renderedSubject: string;
  readonly renderedPlainText: string;
  readonly renderedHtml: string;
  readonly renderedSenderName: string;
  readonly deliveryMode: DeliveryMode;
  readonly renderedPdfEmailMessage: string;
  readonly renderedPdfFileName: string;
  readonly renderedPdfHtml: string;
  readonly unresolvedTags: readonly string[];
  readonly usedMergeTags: readonly string[];
}

// Stamped on records and attempts: the sender that handled them and how it sends.
export interface SenderProviderInfo {
  providerId: ProviderId;
  providerLabel: string;
  transport: 'api' | 'smtp';
  authentication: string;
  senderAccountId: string;
  senderName: string;
  senderEmail: string;
}

export interface DeliverySummary {
  total: number;
  queued: number;
  preparing: number;
  sending: number;
  sent: number;
  delivered: number;
  failed: number;
  bounced: number;
  replied: number;
  skipped: number;
  cancelled: number;
  processed: number;
  remaining: number;
  progress: number;
}

// The personalised message of one recipient, as the message renderer produces it.
export interface RenderedDeliveryContent {
  subject: string;
  plainText: string;
  html: string;
  senderName: string;
  deliveryMode: string;
  pdfEmailMessage: string;
  pdfFileName: string;
  pdfHtml: string;
  unresolvedTags: readonly string[];
  usedMergeTags: readonly string[];
}

export type QueueItemStatus = 'queued' | 'preparing' | 'sending' | 'paused' | 'failed' | 'completed';

export interface QueueItem {
  campaignId: string;
  status: QueueItemStatus;
  queuedAt: string;
  startedAt?: string;
  completedAt?: string;
  progress: number;
  processedRecipients: number;
  totalRecipients: number;
  failedRecipients: number;
  retryCount: number;
}

export interface DeliveryReport {
  readonly campaignId: string;
  readonly records: readonly DeliveryRecord[];
  readonly summary: DeliverySummary;
  readonly savedAt: string;
}

// One bounce found by the bounce scan of a sender's inbox.
export interface MailboxBounceEvent {
  eventId: string;
  mailboxUid: number;
  recipientEmail: string;
  bounceType: string;
  category: string;
  diagnostic: string;
  subject: string;
  messageId: string | null;
}

// One reply found by the reply scan of a sender's inbox.
export interface MailboxReplyEvent {
  eventId: string;
  mailboxUid: number;
  senderEmail: string;
  senderName: string;
  replyType: string;
  subject: string;
  preview: string;
  receivedAt: string | null;
  messageId: string | null;
  inReplyTo: string | null;
  references: string | null;
}

export interface ReconciliationResult {
  processed: boolean;
  matchedRecords: number;
  matchedCampaignIds: string[];
  matchedContactIds: string[];
  humanReply?: boolean;
}

export const DELIVERY_REPORTS_STORAGE_KEY = 'velmora-delivery-reports';
export const DELIVERY_REPORTS_STORAGE_VERSION = 8;
export const PROCESSED_EVENT_ID_LIMIT = 2000;

// The event ids one sender's latest mailbox sync saw: its scan window. They are never forgotten
// while they are in it, whatever the number of senders.
export interface MailboxScanWindow {
  bounceEventIds: string[];
  replyEventIds: string[];
}
