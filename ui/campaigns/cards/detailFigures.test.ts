import { describe, expect, it } from 'vitest';
import { attempt, campaign, record, reportOf } from '../../testing/campaignReports';
import {
  activityEvents,
  NO_RECIPIENT_FILTERS,
  poolSenderGroups,
  recipientStatusLabel,
  recipientTiles,
  senderOptions,
  timelineSteps,
  visibleRecipientRecords,
} from './detailFigures';

const sender = (id: string | null, email: string, name = 'Sender') => ({ senderAccountId: id, senderEmail: email, senderName: name });

describe('recipients tab', () => {
  const records = [
    record('c', 'ann@x.io', { status: 'queued' }),
    record('c', 'bob@x.io', { status: 'preparing' }),
    record('c', 'cy@x.io', { status: 'sending', ...sender('s1', 'one@s.io'), providerLabel: 'Gmail SMTP' }),
    record('c', 'di@x.io', { status: 'sent', ...sender('s2', '', 'Named only'), providerLabel: 'Gmail API', renderedSubject: 'Quarterly offer' }),
    record('c', 'ed@x.io', { status: 'replied', ...sender('s1', 'one@s.io'), providerLabel: 'Gmail SMTP' }),
    record('c', 'fa@x.io', { status: 'bounced', ...sender('s1', 'one@s.io'), providerLabel: 'Gmail SMTP' }),
  ];

  it('counts "Pending" tiles over queued, preparing and sending, while the "Pending" option shows only queued', () => {
    // The bounce was accepted first: it counts as accepted, as on every view of the campaign.
    expect(recipientTiles(records)).toEqual({ recipients: 6, accepted: 3, failed: 0, unconfirmed: 0, replied: 1, pending: 3 });
    expect(visibleRecipientRecords(records, { ...NO_RECIPIENT_FILTERS, status: 'queued' }).map((r) => r.recipientEmail)).toEqual(['ann@x.io']);
  });

  it.each([
    [{ search: '  QUARTERLY ' }, ['di@x.io']],
    [{ sender: 'one@s.io' }, ['cy@x.io', 'ed@x.io', 'fa@x.io']],
    [{ sender: 'Named only' }, ['di@x.io']],
    [{ provider: 'Gmail API' }, ['di@x.io']],
    [{ status: 'replied' as const, sender: 'one@s.io' }, ['ed@x.io']],
    [{ search: 'nobody' }, []],
  ])('filters %o', (filters, expected) => {
    expect(visibleRecipientRecords(records, { ...NO_RECIPIENT_FILTERS, ...filters }).map((r) => r.recipientEmail)).toEqual(expected);
  });

  it('offers each sender once, by address or else name, in order of first appearance', () => {
    expect(senderOptions(records)).toEqual(['', 'one@s.io', 'Named only']);
  });

  it('labels an API acceptance apart from other acceptances', () => {
    expect(recipientStatusLabel({ status: 'sent', providerTransport: 'api' })).toBe('Accepted via API');
    expect(recipientStatusLabel({ status: 'sent', providerTransport: 'smtp' })).toBe('Accepted');
    expect(recipientStatusLabel({ status: 'queued', providerTransport: 'api' })).toBe('Queued');
  });
});

describe('recipient timeline', () => {
  it('marks a bounced record failed with its failure time and leaves later steps pending', () => {
    const steps = timelineSteps(
      record('c', 'a@x.io', { status: 'bounced', startedAt: '2025-03-01T10:00:01Z', sentAt: '2025-03-01T10:00:02Z', failedAt: '2025-03-01T10:05:00Z' }),
    );
    expect(steps.map((step) => [step.label, step.state, step.time])).toEqual([
      ['Queued', 'complete', '2025-03-01T10:00:00.000Z'],
      ['Sending started', 'complete', '2025-03-01T10:00:01Z'],
      ['Delivery failed', 'failed', '2025-03-01T10:05:00Z'],
      ['Delivered', 'pending', null],
      ['Reply received', 'pending', null],
    ]);
  });

  it('shows an accepted, replied record as complete', () => {
    const steps = timelineSteps(record('c', 'a@x.io', { status: 'replied', startedAt: 'x', sentAt: '2025-03-01T10:00:02Z', repliedAt: '2025-03-01T12:00:00Z' }));
    expect(steps.map((step) => step.state)).toEqual(['complete', 'complete', 'complete', 'pending', 'complete']);
    expect(steps[2].label).toBe('Accepted by provider');
  });
});

describe('sender pool groups', () => {
  it('skips untried records, counts a sent record with 0 attempts, and orders ties by address', () => {
    const groups = poolSenderGroups([
      record('c', 'never@x.io', { status: 'queued', ...sender('s0', 'zero@s.io') }),
      record('c', 'a@x.io', { status: 'sent', attempts: 0, ...sender('s2', 'zed@s.io') }),
      record('c', 'b@x.io', { status: 'failed', attempts: 3, ...sender('s1', 'amy@s.io') }),
      record('c', 'c@x.io', { status: 'replied', attempts: 1, ...sender('s1', 'amy@s.io') }),
      record('c', 'd@x.io', { status: 'failed', attempts: 0, attemptHistory: [attempt({ status: 'failed' })], ...sender(null, '', '') }),
    ]);
    expect(groups.map((g) => [g.key, g.email, g.attempts, g.accepted, g.failed, g.replied, g.successRate, g.records.length])).toEqual([
      ['s1', 'amy@s.io', 4, 1, 1, 1, 50, 2],
      ['s2', 'zed@s.io', 0, 1, 0, 0, 100, 1],
      ['unknown', 'No email', 0, 0, 1, 0, 0, 1],
    ]);
    expect(groups[2].name).toBe('Unnamed sender');
  });
});

describe('activity events', () => {
  const base = campaign({ id: 'camp', createdAt: '2025-03-01T09:00:00.000Z', updatedAt: '2025-03-01T09:00:00.000Z' });

  it('a never edited campaign without a report has only its creation', () => {
    expect(activityEvents(base, null).map((event) => event.id)).toEqual(['camp-created']);
  });

  it('builds start, recipient and completion events, newest first (equal times keep their order)', () => {
    const records = [
      record('camp', 'a@x.io', { id: 'r1', status: 'sent', startedAt: '2025-03-01T10:00:01.000Z', sentAt: '2025-03-01T10:00:02.000Z', senderEmail: 'one@s.io' }),
      record('camp', 'b@x.io', {
        id: 'r2',
        status: 'failed',
        startedAt: '2025-03-01T10:00:03.000Z',
        failedAt: '2025-03-01T10:00:04.000Z',
        lastError: { type: 'network', message: 'Timed out', occurredAt: '2025-03-01T10:00:04.000Z' },
      }),
    ];
    const events = activityEvents({ ...base, updatedAt: '2025-03-01T09:30:00.000Z' }, reportOf(records, 'camp'));
    expect(events.map((event) => [event.id, event.title, event.tone, event.time])).toEqual([
      ['r2-failed', 'Delivery attempt failed', 'danger', '2025-03-01T10:00:04.000Z'],
      ['camp-completed', 'Campaign completed', 'warning', '2025-03-01T10:00:04.000Z'],
      ['r1-accepted', 'Provider accepted message', 'success', '2025-03-01T10:00:02.000Z'],
      ['camp-started', 'Campaign sending started', 'success', '2025-03-01T10:00:01.000Z'],
      ['camp-updated', 'Campaign updated', 'neutral', '2025-03-01T09:30:00.000Z'],
      ['camp-created', 'Campaign created', 'neutral', '2025-03-01T09:00:00.000Z'],
    ]);
    expect(events.find((event) => event.id === 'r2-failed')?.meta).toBe('Timed out');
    expect(events.find((event) => event.id === 'r1-accepted')).toMatchObject({ description: 'Ann Lee <a@x.io>', meta: 'Provider · one@s.io' });
    expect(events.find((event) => event.id === 'camp-completed')?.meta).toBe('2/2 processed');
  });

  it('a report with recipients still remaining has no completion event', () => {
    const records = [record('camp', 'a@x.io', { status: 'sent', sentAt: '2025-03-01T10:00:02.000Z' }), record('camp', 'b@x.io')];
    expect(activityEvents(base, reportOf(records, 'camp')).some((event) => event.kind === 'completed')).toBe(false);
  });
});
