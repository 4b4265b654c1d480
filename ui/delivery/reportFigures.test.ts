import { describe, expect, it } from 'vitest';
import type { DeliveryErrorType } from './deliveryTypes';
import { attempt, record } from '../testing/campaignReports';
import {
  acceptedLabelOf,
  deliveryStatusLabel,
  failureReasonGroups,
  failureReasonLabel,
  headerProviderLabel,
  isRetryable,
  reportSenderGroups,
  visibleReportRecords,
} from './reportFigures';

const error = (type: DeliveryErrorType, message = 'went wrong') => ({ type, message, occurredAt: '2025-03-01T10:00:00.000Z' });

describe('retryable records', () => {
  it.each([
    ['failed with attempts left', { status: 'failed', attempts: 1, maxAttempts: 3, lastError: error('network') }, true],
    ['failed without an error', { status: 'failed', attempts: 0, maxAttempts: 3, lastError: null }, true],
    ['failed with 3 of 3 attempts', { status: 'failed', attempts: 3, maxAttempts: 3, lastError: error('network') }, false],
    ['failed by authentication', { status: 'failed', attempts: 1, maxAttempts: 3, lastError: error('authentication') }, false],
    ['bounced', { status: 'bounced', attempts: 1, maxAttempts: 3, lastError: error('recipient') }, false],
  ])('%s: %s', (_name, fields, expected) => {
    expect(isRetryable(record('c', 'a@x.io', fields))).toBe(expected);
  });
});

describe('labels', () => {
  it.each([
    [{ status: 'sent', providerTransport: 'smtp', providerLabel: 'Gmail SMTP' }, 'Accepted by Gmail SMTP'],
    [{ status: 'sent', providerTransport: 'smtp', providerLabel: '' }, 'Accepted by SMTP'],
    [{ status: 'sent', providerTransport: 'api', providerLabel: 'Gmail API' }, 'Accepted via Gmail API'],
    [{ status: 'sent', providerTransport: 'api', providerLabel: '' }, 'Accepted via provider API'],
    [{ status: 'sent', providerTransport: 'unknown', providerLabel: 'X' }, 'Accepted by provider'],
    [{ status: 'bounced', providerTransport: 'smtp', providerLabel: 'X' }, 'Bounced'],
  ] as const)('%o reads %s', (fields, expected) => {
    expect(deliveryStatusLabel(fields)).toBe(expected);
  });

  it('names known failure reasons and capitalises others', () => {
    expect(['rate-limit', 'smtp', 'skipped', 'quota', ''].map(failureReasonLabel)).toEqual(['Rate limit', 'SMTP', 'Skipped', 'Quota', '']);
  });

  it('takes the header provider and the accepted label from the first accepted record with a real label', () => {
    const records = [
      record('c', 'a@x.io', { status: 'failed', providerLabel: 'Zoho SMTP' }),
      record('c', 'b@x.io', { status: 'replied', providerLabel: 'Provider', providerTransport: 'api' }),
      record('c', 'c@x.io', { status: 'sent', providerLabel: 'Gmail SMTP', providerTransport: 'smtp' }),
    ];
    expect(headerProviderLabel(records)).toBe('Gmail SMTP');
    expect(acceptedLabelOf(records)).toBe('Replied');
    expect(headerProviderLabel(records.slice(0, 2))).toBe('sender provider');
    expect(acceptedLabelOf(records.slice(0, 1))).toBe('Accepted by provider');
  });
});

describe('visible records', () => {
  const records = [
    record('c', 'ann@x.io', { status: 'sent' }),
    record('c', 'bob@x.io', { status: 'failed', lastError: error('rate-limit', 'Slow down please') }),
    record('c', 'cy@x.io', { status: 'replied', replySubject: 'Re: Pricing' }),
    record('c', 'di@x.io', { status: 'failed', attemptHistory: [attempt({ status: 'failed', senderEmail: 'backup@pool.io', errorMessage: 'mailbox full' })] }),
  ];
  const emails = (filter: Parameters<typeof visibleReportRecords>[1], search: string) => visibleReportRecords(records, filter, search).map((r) => r.recipientEmail);

  it.each([
    ['all', '', ['ann@x.io', 'bob@x.io', 'cy@x.io', 'di@x.io']],
    ['sent', '', ['ann@x.io']],
    ['failed', '', ['bob@x.io', 'di@x.io']],
    ['all', ' SLOW ', ['bob@x.io']],
    ['all', 'pricing', ['cy@x.io']],
    ['all', 'backup@pool', ['di@x.io']],
    ['failed', 'MAILBOX FULL', ['di@x.io']],
    ['sent', 'pricing', []],
  ] as const)('filter %s, search %j', (filter, search, expected) => {
    expect(emails(filter, search)).toEqual(expected);
  });
});

describe('sender groups', () => {
  it('a report whose records have no sender id and an empty address forms one group', () => {
    const records = [
      record('c', 'a@x.io', { status: 'sent', senderAccountId: null, senderEmail: '', providerLabel: 'Gmail SMTP' }),
      record('c', 'b@x.io', { status: 'failed', senderAccountId: null, senderEmail: '', providerLabel: 'Zoho SMTP' }),
    ];
    expect(reportSenderGroups(records)).toHaveLength(1);
  });

  it('counts records without history by their fields and records with history by attempt, most accepted first', () => {
    const groups = reportSenderGroups([
      record('c', 'a@x.io', { status: 'failed', attempts: 0, senderAccountId: 'one', senderEmail: 'one@s.io', senderName: 'One' }),
      record('c', 'b@x.io', {
        status: 'sent',
        attempts: 2,
        senderAccountId: 'two',
        attemptHistory: [
          attempt({ status: 'failed', senderAccountId: 'one', senderEmail: 'one@s.io', senderName: 'One' }),
          attempt({ status: 'accepted', senderAccountId: 'two', senderEmail: 'two@s.io', senderName: '', providerLabel: 'Gmail API' }),
        ],
      }),
      record('c', 'c@x.io', { status: 'replied', attempts: 3, senderAccountId: 'two', senderEmail: 'two@s.io' }),
    ]);
    expect(groups.map((g) => [g.key, g.name, g.address, g.attempts, g.accepted, g.failed])).toEqual([
      ['two', 'Gmail API', 'two@s.io', 4, 2, 0],
      ['one', 'One', 'one@s.io', 2, 0, 2],
    ]);
  });
});

describe('failure reasons', () => {
  it('groups failed, bounced and skipped records by reason with their retryable counts, most frequent first', () => {
    const groups = failureReasonGroups([
      record('c', 'a@x.io', { status: 'bounced', lastError: null }),
      record('c', 'b@x.io', { status: 'failed', attempts: 1, lastError: error('network') }),
      record('c', 'c@x.io', { status: 'failed', attempts: 3, lastError: error('network') }),
      record('c', 'd@x.io', { status: 'skipped', lastError: null }),
      record('c', 'e@x.io', { status: 'failed', attempts: 1, lastError: error('network') }),
      record('c', 'f@x.io', { status: 'sent', lastError: error('network') }),
    ]);
    expect(groups.map((g) => [g.reason, g.label, g.count, g.retryable])).toEqual([
      ['network', 'Network', 3, 2],
      ['recipient', 'Recipient', 1, 0],
      ['skipped', 'Skipped', 1, 0],
    ]);
  });

  it('groups refusals of the message content as content, apart from the recipients refused', () => {
    const refused = (email: string, message: string) => record('c', email, { status: 'failed', attempts: 1, maxAttempts: 3, lastError: error('recipient', message) });
    const groups = failureReasonGroups([
      refused('a@x.io', '552 5.7.0 This message was blocked because its content presents a potential security issue'),
      refused('b@x.io', '550 5.7.1 Message rejected as spam by the content filter'),
      refused('c@x.io', '451 4.7.1 Message held for content review, try again later'),
      refused('d@x.io', '552 5.2.2 Mailbox full: the recipient is over quota'),
      // A policy refusal of the recipient's address is no content refusal.
      refused('e@x.io', '550 5.7.1 <e@x.io>: Recipient address rejected: Access denied'),
    ]);
    expect(groups.map((g) => [g.reason, g.label, g.count, g.retryable])).toEqual([
      ['content', 'Content', 3, 1],
      ['recipient', 'Recipient', 2, 0],
    ]);
  });
});
