// What the core's mailbox scans answer and what one mailbox sync of a sender gives back.

import type { MailboxBounceEvent, MailboxReplyEvent } from '../delivery';

export interface MailboxBounceScanResult {
  success: boolean;
  message: string;
  scannedMessages: number;
  bounceEvents: MailboxBounceEvent[];
}

export interface MailboxReplyScanResult {
  success: boolean;
  message: string;
  scannedMessages: number;
  replyEvents: MailboxReplyEvent[];
}

export interface MailboxSyncResult {
  accountId: string;
  scannedMessages: number;
  detectedBounces: number;
  detectedReplies: number;
  detectedAutoReplies: number;
  reconciledDeliveries: number;
  reconciledReplies: number;
  suppressedContacts: number;
  message: string;
}
