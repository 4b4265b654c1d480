// Small builders for delivery tests.

import type { SenderAccount } from '../senders';
import { changeRecord, createRecord } from './deliveryRecords';
import type { DeliveryRecord, MailboxBounceEvent, MailboxReplyEvent, SenderProviderInfo } from './deliveryTypes';

export const T0 = new Date('2025-03-01T10:00:00.000Z');

export function at(seconds: number): Date {
  return new Date(T0.getTime() + seconds * 1000);
}

export const providerA: SenderProviderInfo = {
  providerId: 'gmail',
  providerLabel: 'Gmail SMTP',
  transport: 'smtp',
  authentication: 'password',
  senderAccountId: 'account-a',
  senderName: 'Sender A',
  senderEmail: 'a@sender.io',
};

export const providerB: SenderProviderInfo = {
  providerId: 'outlook',
  providerLabel: 'Microsoft Graph API',
  transport: 'api',
  authentication: 'oauth',
  senderAccountId: 'account-b',
  senderName: 'Sender B',
  senderEmail: 'b@sender.io',
};

let counter = 0;

// A record of `campaignId` for `email` with the given fields laid over a new record.
export function record(campaignId: string, email: string, fields: Partial<Record<keyof DeliveryRecord, unknown>> = {}): DeliveryRecord {
  counter += 1;
  const base = createRecord({ campaignId, contact: { id: `contact-${email}`, email, firstName: 'Ann', lastName: 'Lee' } }, T0, `delivery-${counter}-${email}`);
  return Object.keys(fields).length === 0 ? base : changeRecord(base, fields);
}

export function bounceEvent(fields: Partial<MailboxBounceEvent> = {}): MailboxBounceEvent {
  return {
    eventId: 'bounce-1',
    mailboxUid: 7,
    recipientEmail: 'ann@example.com',
    bounceType: 'hard',
    category: 'recipient-not-found',
    diagnostic: '550 5.1.1 User unknown',
    subject: 'Undelivered Mail Returned to Sender',
    messageId: null,
    ...fields,
  };
}

export function replyEvent(fields: Partial<MailboxReplyEvent> = {}): MailboxReplyEvent {
  return {
    eventId: 'reply-1',
    mailboxUid: 9,
    senderEmail: 'ann@example.com',
    senderName: 'Ann Lee',
    replyType: 'human',
    subject: ' Re: Hello ',
    preview: ' Thanks, interested. ',
    receivedAt: 'Sat, 01 Mar 2025 12:30:00 +0000',
    messageId: '<r1@example.com>',
    inReplyTo: null,
    references: null,
    ...fields,
  };
}

export function senderAccount(fields: Partial<SenderAccount> = {}): SenderAccount {
  return {
    id: 'account-1',
    name: 'Sales',
    email: 'sales@example.com',
    provider: 'smtp',
    status: 'connected',
    connectionMethod: 'smtp',
    dailyLimit: 100,
    sentToday: 0,
    smtpEnabled: true,
    imapEnabled: false,
    warmupEnabled: false,
    smtpVerified: true,
    imapVerified: false,
    oauthConnected: false,
    oauthScopes: [],
    signature: '',
    color: '#000000',
    createdAt: T0.toISOString(),
    updatedAt: T0.toISOString(),
    ...fields,
  };
}
