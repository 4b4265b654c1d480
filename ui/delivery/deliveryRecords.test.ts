import { describe, expect, it } from 'vitest';
import type { ProviderDefinition } from '../senders';
import { changeRecord, changedSince, completeRecord, createRecord, isSealedRecord, originOf, sealList } from './deliveryRecords';
import { summarizeDeliveries } from './deliverySummary';
import {
  markAttemptFailed,
  markFailed,
  markSending,
  markSent,
  markSkipped,
  requeueForRetry,
  saveRenderedContent,
} from './deliveryTransitions';
import type { DeliveryRecord, DeliveryStatus } from './deliveryTypes';
import { senderProviderInfo } from './senderProviderInfo';
import { at, providerA, providerB, record, senderAccount, T0 } from '../testing/deliveryFixtures';

describe('a new record', () => {
  it.each([
    ['first and last name', ' Ana ', ' Lee ', 'Ana Lee'],
    ['first name alone', 'Ana', '', 'Ana'],
    ['last name alone', '  ', 'Lee', 'Lee'],
    ['no name: the address', '', ' ', 'ana@example.com'],
  ])('recipientName from %s', (_case, firstName, lastName, expected) => {
    const created = createRecord({ campaignId: 'c1', contact: { id: 'k1', email: ' Ana@Example.COM ', firstName, lastName } }, T0);
    expect(created.recipientName).toBe(expected);
    expect(created.recipientEmail).toBe('ana@example.com');
  });

  it.each([
    [0, 1],
    [2.7, 2],
    [-4, 1],
    [undefined, 3],
    [Number.NaN, 3],
  ])('maxAttempts %s gives %s', (given, expected) => {
    expect(createRecord({ campaignId: 'c1', contact: { id: 'k', email: 'a@b.io' }, maxAttempts: given }, T0).maxAttempts).toBe(expected);
  });

  it('is queued with the provider info stamped, or the defaults without it', () => {
    const withProvider = createRecord({ campaignId: 'c1', contact: { id: 'k1', email: 'a@b.io' }, provider: providerB }, T0);
    expect(withProvider).toMatchObject({
      status: 'queued',
      providerId: 'outlook',
      providerLabel: 'Microsoft Graph API',
      providerTransport: 'api',
      providerAuthentication: 'oauth',
      senderAccountId: 'account-b',
      senderName: 'Sender B',
      senderEmail: 'b@sender.io',
      attempts: 0,
      queuedAt: T0.toISOString(),
      updatedAt: T0.toISOString(),
      deliveryMode: 'email',
    });
    expect(withProvider.id).toMatch(/^delivery-\d+-[0-9a-z]{0,8}$/);
    const without = createRecord({ campaignId: 'c1', contact: { id: 'k1', email: 'a@b.io' } }, T0);
    expect(without).toMatchObject({ providerId: null, providerLabel: 'Provider', providerTransport: 'unknown', providerAuthentication: 'unknown', senderAccountId: null, senderName: '', senderEmail: '' });
  });

  it('cannot be changed by whoever holds it', () => {
    const created = record('c1', 'a@b.io');
    expect(isSealedRecord(created)).toBe(true);
    expect(() => {
      (created as { status: DeliveryStatus }).status = 'sent';
    }).toThrow(TypeError);
    expect(() => (created.attemptHistory as unknown[]).push({})).toThrow(TypeError);
  });
});

describe('status transitions', () => {
  const failure = { type: 'network' as const, message: ' Connection timed out ' };

  it('markSending counts an attempt, opens it and clears the last error', () => {
    const failed = markFailed(markSending(record('c1', 'a@b.io'), at(0), providerA), failure, at(1));
    const sending = markSending(failed, at(5), providerB);
    expect(sending).toMatchObject({ status: 'sending', attempts: 2, startedAt: at(0).toISOString(), updatedAt: at(5).toISOString(), lastError: null, senderAccountId: 'account-b', providerLabel: 'Microsoft Graph API' });
    expect(sending.attemptHistory[1]).toMatchObject({ sequence: 2, status: 'sending', senderAccountId: 'account-b', providerTransport: 'api', startedAt: at(5).toISOString(), completedAt: null, durationMs: null, errorType: null, errorMessage: null });
    expect(sending.attemptHistory[1].id).toMatch(/^attempt-\d+-[0-9a-z]{0,8}$/);
  });

  it('markSending without provider info stamps the attempt with the record\'s sender', () => {
    const sending = markSending(markSending(record('c1', 'a@b.io'), at(0), providerA), at(1));
    expect(sending.attemptHistory[1]).toMatchObject({ senderAccountId: 'account-a', senderName: 'Sender A', providerLabel: 'Gmail SMTP', providerId: 'gmail' });
    const bare = markSending(record('c1', 'b@b.io'), at(0));
    expect(bare.attemptHistory[0]).toMatchObject({ senderAccountId: null, senderName: '', senderEmail: '', providerId: null, providerLabel: 'Provider', providerTransport: 'unknown', providerAuthentication: 'unknown' });
  });

  it('markAttemptFailed closes the newest sending attempt and keeps the status', () => {
    const failedAttempt = markAttemptFailed(markSending(record('c1', 'a@b.io'), at(0), providerA), failure, at(2));
    expect(failedAttempt.status).toBe('sending');
    expect(failedAttempt.attemptHistory[0]).toMatchObject({ status: 'failed', completedAt: at(2).toISOString(), durationMs: 2000, errorType: 'network', errorMessage: 'Connection timed out' });
    expect(failedAttempt.lastError).toEqual({ type: 'network', message: ' Connection timed out ', occurredAt: at(2).toISOString() });
  });

  it('two sends before any outcome: markSent accepts the newer, markFailed then closes the older', () => {
    const twice = markSending(markSending(record('c1', 'a@b.io'), at(0), providerA), at(1), providerB);
    const sent = markSent(twice, at(3), providerB);
    expect(sent.attemptHistory.map((attempt) => attempt.status)).toEqual(['sending', 'accepted']);
    expect(sent).toMatchObject({ status: 'sent', sentAt: at(3).toISOString(), failedAt: null, lastError: null, attempts: 2 });
    expect(sent.attemptHistory[1].durationMs).toBe(2000);
    const failed = markFailed(sent, failure, at(4));
    expect(failed.attemptHistory.map((attempt) => attempt.status)).toEqual(['failed', 'accepted']);
    expect(failed).toMatchObject({ status: 'failed', failedAt: at(4).toISOString(), lastError: { type: 'network', message: ' Connection timed out ', occurredAt: at(4).toISOString() } });
  });

  it('markFailed with every attempt closed changes only the record', () => {
    const closed = markSent(markSending(record('c1', 'a@b.io'), at(0), providerA), at(1));
    const failed = markFailed(closed, { type: 'smtp', message: 'Rejected' }, at(2));
    expect(failed.attemptHistory).toBe(closed.attemptHistory);
    expect(failed.status).toBe('failed');
  });

  it('markSkipped records a trimmed validation error', () => {
    const skipped = markSkipped(record('c1', 'a@b.io'), '  Unresolved merge tags: {{x}} ', at(1));
    expect(skipped).toMatchObject({ status: 'skipped', updatedAt: at(1).toISOString(), lastError: { type: 'validation', message: 'Unresolved merge tags: {{x}}', occurredAt: at(1).toISOString() } });
  });

  it.each([
    ['failed with attempts left', { status: 'failed', attempts: 1, maxAttempts: 3 }, true],
    ['failed at the budget', { status: 'failed', attempts: 3, maxAttempts: 3 }, false],
    ['sent', { status: 'sent', attempts: 1, maxAttempts: 3 }, false],
    ['queued', { status: 'queued', attempts: 0, maxAttempts: 3 }, false],
  ] as const)('retry of a record %s', (_case, fields, requeued) => {
    const before = record('c1', 'a@b.io', fields);
    const after = requeueForRetry(before, at(9));
    if (requeued) expect(after).toMatchObject({ status: 'queued', updatedAt: at(9).toISOString(), attempts: fields.attempts });
    else expect(after).toBe(before);
  });

  it('a start time that does not parse gives no duration', () => {
    const broken = record('c1', 'a@b.io', { status: 'sending', attempts: 1, attemptHistory: [{ ...markSending(record('c1', 'x@y.io'), T0).attemptHistory[0], startedAt: 'soon' }] });
    expect(markSent(broken, at(1)).attemptHistory[0]).toMatchObject({ status: 'accepted', durationMs: null });
  });

  it('saveRenderedContent stores the message with both tag lists unique and sorted', () => {
    const saved = saveRenderedContent(
      record('c1', 'a@b.io'),
      {
        subject: 'Hi Ann',
        plainText: 'Hello',
        html: '<p>Hello</p>',
        senderName: 'Team',
        deliveryMode: 'pdf-attachment',
        pdfEmailMessage: 'See attached',
        pdfFileName: 'Ann.pdf',
        pdfHtml: '<h1>Ann</h1>',
        unresolvedTags: ['{{z}}', '{{a}}', '{{z}}'],
        usedMergeTags: ['{{firstName}}', '{{Company}}', '{{firstName}}'],
      },
      at(1),
    );
    expect(saved).toMatchObject({ renderedSubject: 'Hi Ann', renderedHtml: '<p>Hello</p>', renderedSenderName: 'Team', deliveryMode: 'pdf-attachment', renderedPdfFileName: 'Ann.pdf', renderedPdfHtml: '<h1>Ann</h1>', unresolvedTags: ['{{a}}', '{{z}}'], usedMergeTags: ['{{Company}}', '{{firstName}}'] });
    const email = saveRenderedContent(saved, { subject: '', plainText: '', html: '', senderName: '', deliveryMode: 'letter', pdfEmailMessage: '', pdfFileName: '', pdfHtml: '', unresolvedTags: [], usedMergeTags: [] }, at(2));
    expect(email.deliveryMode).toBe('email');
  });
});

describe('completing a record from elsewhere', () => {
  it('fills what an older record lacks, copies its lists and keeps unknown fields', () => {
    const tags = ['{{firstName}}'];
    const history = [{ id: 'attempt-1', sequence: 1, status: 'accepted', startedAt: T0.toISOString() }];
    const stored = {
      id: 'delivery-1', campaignId: 'c1', contactId: 'k1', recipientEmail: 'a@b.io', recipientName: 'A', status: 'sent',
      attempts: 1, maxAttempts: 3, queuedAt: T0.toISOString(), updatedAt: T0.toISOString(), sentAt: T0.toISOString(),
      attemptHistory: history, usedMergeTags: tags, legacyNote: { kept: true },
    } as unknown as DeliveryRecord;
    const complete = completeRecord(stored);
    expect(complete).toMatchObject({
      providerId: null, providerLabel: 'Provider', providerTransport: 'unknown', providerAuthentication: 'unknown',
      senderAccountId: null, senderName: '', senderEmail: '', bouncedAt: null, bounceType: null, bounceCategory: null,
      bounceEventId: null, lastError: null, deliveryMode: 'email', renderedPdfHtml: '', unresolvedTags: [], usedMergeTags: ['{{firstName}}'],
      sentAt: T0.toISOString(), legacyNote: { kept: true },
    });
    expect(Object.keys(complete).slice(0, 6)).toEqual(['id', 'campaignId', 'contactId', 'recipientEmail', 'recipientName', 'status']);
    expect(Object.keys(complete).at(-1)).toBe('legacyNote');
    // The caller's own objects stay theirs.
    expect(complete.usedMergeTags).not.toBe(tags);
    expect(complete.attemptHistory[0]).not.toBe(history[0]);
    expect(Object.isFrozen(tags) || Object.isFrozen(history[0])).toBe(false);
    expect(completeRecord(complete)).toBe(complete);
  });
});

describe('summary', () => {
  const of = (...statuses: DeliveryStatus[]) => summarizeDeliveries(statuses.map((status) => ({ status })));

  it.each([
    ['empty campaign', [], { total: 0, processed: 0, remaining: 0, progress: 0 }],
    ['one sent, one queued, one skipped', ['sent', 'queued', 'skipped'], { total: 3, sent: 1, queued: 1, skipped: 1, processed: 2, remaining: 1, progress: 67 }],
    ['one of eight processed rounds half up', ['failed', 'queued', 'queued', 'queued', 'queued', 'queued', 'queued', 'queued'], { total: 8, failed: 1, queued: 7, processed: 1, progress: 13 }],
    [
      'every status',
      ['queued', 'preparing', 'sending', 'sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped', 'cancelled'],
      { total: 10, queued: 1, preparing: 1, sending: 1, sent: 1, delivered: 1, failed: 1, bounced: 1, replied: 1, skipped: 1, cancelled: 1, processed: 7, remaining: 3, progress: 70 },
    ],
  ] as const)('%s', (_case, statuses, expected) => {
    expect(of(...statuses)).toMatchObject(expected);
  });

  it('keeps the field order', () => {
    expect(Object.keys(of('sent'))).toEqual(['total', 'queued', 'preparing', 'sending', 'sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped', 'cancelled', 'processed', 'remaining', 'progress']);
  });
});

describe('where two lists of records differ', () => {
  const base = sealList([0, 1, 2, 3, 4, 5].map((index) => record('c1', `r${index}@example.com`)));
  // `list` with the records at `positions` replaced, knowing where it differs from `list`.
  const changed = (list: readonly DeliveryRecord[], ...positions: number[]) => {
    const next = list.slice();
    for (const position of positions) next[position] = completeRecord({ ...list[position], attempts: list[position].attempts + 1 });
    return sealList(next, { base: list, changed: positions });
  };

  it('follows a list back to the earlier one', () => {
    const later = changed(changed(base, 1), 4);
    expect(changedSince(later, base)?.sort()).toEqual([1, 4]);
    expect(changedSince(base, base)).toEqual([]);
  });

  it('follows two lists back to the one both were made from, and gives the changes of both', () => {
    // The tracker's next list and the report store's list, changed record by record.
    const tracker = changed(base, 0, 2, 3);
    const stored = changed(changed(base, 2), 5);
    const positions = (list: number[] | null) => [...new Set(list)].sort();
    expect(positions(changedSince(tracker, stored))).toEqual([0, 2, 3, 5]);
    expect(positions(changedSince(stored, tracker))).toEqual([0, 2, 3, 5]);
  });

  it('lets go of origins too old to be followed, keeping those it can follow', () => {
    const lists = [base];
    for (let step = 1; step <= 40; step += 1) lists.push(changed(lists[step - 1], step % 6));
    const newest = lists[40];
    expect(changedSince(newest, lists[40 - 16])).toHaveLength(16);
    // The list 32 steps back no longer refers to the one before it, which can then be collected.
    expect(originOf(lists[8])).toBeNull();
    expect(originOf(lists[9])?.base).toBe(lists[8]);
    expect(changedSince(newest, lists[5])).toBeNull();
  });

  it('knows nothing of lists without a common origin', () => {
    const other = sealList(base.slice());
    expect(changedSince(changed(base, 1), other)).toBeNull();
    expect(changedSince(base.slice(), base)).toBeNull();
  });
});

describe('sender provider info', () => {
  const smtpDefinition: Pick<ProviderDefinition, 'label' | 'authentication'> = { label: 'Custom SMTP', authentication: 'password' };
  const oauthDefinition: Pick<ProviderDefinition, 'label' | 'authentication'> = { label: 'Gmail API', authentication: 'oauth' };

  it.each([
    ['a Gmail host', { provider: 'smtp', smtpHost: ' SMTP.Gmail.com ' }, smtpDefinition, 'smtp', 'Gmail SMTP', 'password'],
    ['an iCloud host', { provider: 'smtp', smtpHost: 'smtp.mail.me.com' }, smtpDefinition, 'smtp', 'iCloud SMTP', 'password'],
    ['an Office 365 host', { provider: 'smtp', smtpHost: 'smtp.office365.com' }, smtpDefinition, 'smtp', 'Microsoft SMTP', 'password'],
    ['an Amazon SES host', { provider: 'smtp', smtpHost: 'email-smtp.eu-west-1.amazonaws.com' }, smtpDefinition, 'smtp', 'Amazon SES SMTP', 'password'],
    ['the host before the provider', { provider: 'zoho', smtpHost: 'smtp.mailgun.org' }, smtpDefinition, 'smtp', 'Mailgun SMTP', 'password'],
    ['an unknown host, by provider', { provider: 'other', smtpHost: 'mail.acme.io' }, smtpDefinition, 'smtp', 'Custom SMTP', 'password'],
    ['Yahoo over SMTP', { provider: 'yahoo', smtpHost: '' }, { label: 'Yahoo', authentication: 'password' }, 'smtp', 'Yahoo SMTP', 'app-password'],
    ['Gmail over SMTP: oauth becomes password', { provider: 'gmail', smtpHost: 'smtp.example.net' }, oauthDefinition, 'smtp', 'Gmail SMTP', 'password'],
    ['Gmail through its API', { provider: 'gmail', connectionMethod: 'oauth' }, oauthDefinition, 'api', 'Gmail API', 'oauth'],
    ['no connection method but connected through OAuth', { provider: 'zoho', connectionMethod: undefined, oauthConnected: true }, { label: 'Zoho Mail API', authentication: 'oauth' }, 'api', 'Zoho Mail API', 'oauth'],
    ['another provider through an API: the catalogue label', { provider: 'other', connectionMethod: 'oauth' }, { label: 'Other Provider', authentication: 'password' }, 'api', 'Other Provider', 'password'],
  ] as const)('%s', (_case, fields, definition, transport, label, authentication) => {
    const account = senderAccount(fields as never);
    expect(senderProviderInfo(account, definition)).toEqual({
      providerId: account.provider,
      providerLabel: label,
      transport,
      authentication,
      senderAccountId: account.id,
      senderName: account.name,
      senderEmail: account.email,
    });
  });
});

describe('changing a sealed record', () => {
  it('seals the copy through, its new values included, and leaves the record as it was', () => {
    const before = completeRecord({ id: 'delivery-1', campaignId: 'c1', contactId: 'k1', recipientEmail: 'a@b.io', recipientName: 'A', status: 'queued', attempts: 0, maxAttempts: 3, queuedAt: T0.toISOString(), updatedAt: T0.toISOString() } as unknown as DeliveryRecord);
    const history = [{ id: 'attempt-1', sequence: 1, status: 'failed', startedAt: T0.toISOString(), failure: { type: 'network', message: 'reset' } }];
    const after = changeRecord(before, { status: 'sending', attemptHistory: history, lastError: { type: 'network', message: 'reset', occurredAt: T0.toISOString() } });
    expect(isSealedRecord(after)).toBe(true);
    expect([after, after.attemptHistory, after.attemptHistory[0], (after.attemptHistory[0] as unknown as { failure: object }).failure, after.lastError].every((value) => Object.isFrozen(value))).toBe(true);
    expect(after.usedMergeTags).toBe(before.usedMergeTags);
    expect(before.status).toBe('queued');
    // A record that is not sealed is sealed through as a whole.
    const loose = { ...before, usedMergeTags: ['{{x}}'] } as DeliveryRecord;
    const sealed = changeRecord(loose, { status: 'sent' });
    expect(isSealedRecord(sealed) && Object.isFrozen(sealed.usedMergeTags)).toBe(true);
  });
});
