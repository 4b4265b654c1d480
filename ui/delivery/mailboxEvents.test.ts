import { describe, expect, it } from 'vitest';
import { summarizeDeliveries } from './deliverySummary';
import type { DeliveryRecord, DeliveryReport, DeliveryStatus } from './deliveryTypes';
import {
  applyBounce,
  applyReply,
  BOUNCE_ELIGIBLE,
  findEventRecord,
  keepAppliedEvents,
  REPLY_ELIGIBLE,
  replyTime,
} from './mailboxEvents';
import { at, bounceEvent, record, replyEvent } from '../testing/deliveryFixtures';

function reports(...lists: Array<[string, DeliveryRecord[]]>): Record<string, DeliveryReport> {
  return Object.fromEntries(lists.map(([campaignId, records]) => [campaignId, { campaignId, records, summary: summarizeDeliveries(records), savedAt: at(0).toISOString() }]));
}

const sent = (seconds: number) => ({ status: 'sent', sentAt: at(seconds).toISOString(), updatedAt: at(seconds).toISOString() });

describe('the record an event applies to', () => {
  it.each([
    ['the later send across two campaigns', reports(['c1', [record('c1', 'ann@example.com', sent(10))]], ['c2', [record('c2', 'ann@example.com', sent(20))]]), BOUNCE_ELIGIBLE, 'ann@example.com', ['c2', 0]],
    ['the later send within one campaign', reports(['c1', [record('c1', 'ann@example.com', sent(30)), record('c1', 'ann@example.com', sent(20))]]), BOUNCE_ELIGIBLE, 'ann@example.com', ['c1', 0]],
    ['on equal times the first in map and list order', reports(['c1', [record('c1', 'x@example.com'), record('c1', 'ann@example.com', sent(5))]], ['c2', [record('c2', 'ann@example.com', sent(5))]]), BOUNCE_ELIGIBLE, 'ann@example.com', ['c1', 1]],
    ['the last change when never sent', reports(['c1', [record('c1', 'ann@example.com', { status: 'failed', updatedAt: at(50).toISOString() }), record('c1', 'ann@example.com', sent(40))]]), BOUNCE_ELIGIBLE, 'ann@example.com', ['c1', 0]],
    ['an address in other case and blanks', reports(['c1', [record('c1', 'ann@example.com', sent(1))]]), BOUNCE_ELIGIBLE, '  ANN@Example.com ', ['c1', 0]],
    ['a bounce skips a replied record', reports(['c1', [record('c1', 'ann@example.com', { ...sent(9), status: 'replied' }), record('c1', 'ann@example.com', sent(1))]]), BOUNCE_ELIGIBLE, 'ann@example.com', ['c1', 1]],
    ['a reply skips a failed record', reports(['c1', [record('c1', 'ann@example.com', { status: 'failed', updatedAt: at(9).toISOString() }), record('c1', 'ann@example.com', sent(1))]]), REPLY_ELIGIBLE, 'ann@example.com', ['c1', 1]],
    ['a reply may follow a reply', reports(['c1', [record('c1', 'ann@example.com', { ...sent(1), status: 'replied' })]]), REPLY_ELIGIBLE, 'ann@example.com', ['c1', 0]],
    ['nothing eligible', reports(['c1', [record('c1', 'ann@example.com'), record('c1', 'ann@example.com', { status: 'bounced' })]]), BOUNCE_ELIGIBLE, 'ann@example.com', null],
    ['an empty address', reports(['c1', [record('c1', 'ann@example.com', sent(1))]]), BOUNCE_ELIGIBLE, '  ', null],
  ] as const)('%s', (_case, given, eligible, address, expected) => {
    const found = findEventRecord(given, address, eligible as ReadonlySet<DeliveryStatus>);
    expect(found ? [found.campaignId, found.index] : null).toEqual(expected);
  });
});

describe('what an event changes', () => {
  it.each([
    ['the diagnostic, trimmed', { diagnostic: '  550 5.1.1 User unknown ' }, '550 5.1.1 User unknown'],
    ['without a diagnostic: type and category', { diagnostic: '  ', bounceType: 'hard', category: 'recipient-not-found' }, 'hard bounce: recipient-not-found'],
  ])('a bounce makes the record bounced with %s as its error', (_case, fields, message) => {
    const bounced = applyBounce(record('c1', 'ann@example.com', { status: 'failed' }), bounceEvent(fields), at(60));
    expect(bounced).toMatchObject({
      status: 'bounced',
      updatedAt: at(60).toISOString(),
      failedAt: at(60).toISOString(),
      bouncedAt: at(60).toISOString(),
      bounceType: bounceEvent(fields).bounceType,
      bounceCategory: bounceEvent(fields).category,
      bounceEventId: 'bounce-1',
      lastError: { type: 'recipient', message, occurredAt: at(60).toISOString() },
    });
  });

  it.each([
    ['a human reply to a sent record', 'sent', { replyType: 'human' }, 'replied'],
    ['an automatic reply to a sent record', 'sent', { replyType: 'auto-reply' }, 'sent'],
    ['an automatic reply after a human one', 'replied', { replyType: 'auto-reply' }, 'replied'],
  ] as const)('%s', (_case, status, fields, expected) => {
    const replied = applyReply(record('c1', 'ann@example.com', { status }), replyEvent(fields), at(60));
    expect(replied).toMatchObject({ status: expected, replyType: fields.replyType, replySubject: 'Re: Hello', replyPreview: 'Thanks, interested.', replyEventId: 'reply-1', repliedAt: '2025-03-01T12:30:00.000Z', updatedAt: at(60).toISOString() });
  });

  it.each([
    ['a date header', 'Sat, 01 Mar 2025 12:30:00 +0100', '2025-03-01T11:30:00.000Z'],
    ['no date', null, at(60).toISOString()],
    ['a date that does not parse', 'yesterday-ish', at(60).toISOString()],
  ])('repliedAt from %s', (_case, receivedAt, expected) => {
    expect(replyTime(receivedAt, at(60))).toBe(expected);
  });

  it('an empty subject and preview become null', () => {
    expect(applyReply(record('c1', 'a@b.io', { status: 'sent' }), replyEvent({ subject: '  ', preview: '' }), at(1))).toMatchObject({ replySubject: null, replyPreview: null });
  });
});

describe('keeping applied events over a later save of the same record', () => {
  const base = record('c1', 'ann@example.com', sent(10));
  const bounced = applyBounce(base, bounceEvent(), at(60));
  const autoReplied = applyReply(base, replyEvent({ replyType: 'auto-reply', eventId: 'auto-1' }), at(50));
  const autoThenBounced = applyBounce(autoReplied, bounceEvent(), at(60));
  const humanReplied = applyReply(base, replyEvent(), at(50));
  const humanThenAuto = applyReply(humanReplied, replyEvent({ replyType: 'auto-reply', eventId: 'auto-2' }), at(55));

  it.each([
    ['a bounce over the run\'s copy of a sent record', bounced, base, { status: 'bounced', bounceEventId: 'bounce-1', bouncedAt: at(60).toISOString(), lastError: bounced.lastError, updatedAt: at(60).toISOString() }],
    ['a bounce over a failed record', applyBounce(record('c1', 'x@y.io', { status: 'failed' }), bounceEvent(), at(60)), record('c1', 'x@y.io', { status: 'failed' }), { status: 'bounced' }],
    ['a human reply', humanReplied, base, { status: 'replied', replyEventId: 'reply-1', replySubject: 'Re: Hello' }],
    ['an automatic reply keeps the status', autoReplied, base, { status: 'sent', replyEventId: 'auto-1', replyType: 'auto-reply' }],
    ['an automatic reply and then a bounce', autoThenBounced, base, { status: 'bounced', replyEventId: 'auto-1', bounceEventId: 'bounce-1' }],
    ['a human reply and then an automatic one', humanThenAuto, base, { status: 'replied', replyEventId: 'auto-2', replyType: 'auto-reply' }],
  ])('%s', (_case, applied, incoming, expected) => {
    expect(keepAppliedEvents(incoming, applied)).toMatchObject(expected);
  });

  it.each([
    ['the save already carries the event', bounced, bounced],
    ['the record was queued again for another send', bounced, record('c1', 'ann@example.com', { status: 'queued' })],
    ['a reply no longer applies to a bounced record', humanReplied, record('c1', 'ann@example.com', { status: 'bounced' })],
  ])('nothing kept when %s', (_case, applied, incoming) => {
    expect(keepAppliedEvents(incoming, applied)).toBe(incoming);
  });
});
