import { describe, expect, it } from 'vitest';
import { normalizeCampaignInput, normalizePool, normalizeScheduledAt, normalizeSnapshot, systemTimeZone } from './normalize';
import { campaignInput, recipient } from '../testing/campaignFixtures';

const NOW = '2025-05-05T05:05:05.000Z';

describe('normalizeSnapshot', () => {
  it('keeps the first entry of addresses that differ only in case and blanks, trimmed and lower-cased', () => {
    const snapshot = normalizeSnapshot([
      recipient('  Ann@Example.COM ', { firstName: ' Ann ', tags: [' vip', 'vip ', '', 'b', 'a'] }),
      recipient('ann@example.com', { firstName: 'Second' }),
      recipient('   '),
      recipient('bob@example.com'),
    ]);
    expect(snapshot.map((entry) => entry.email)).toEqual(['ann@example.com', 'bob@example.com']);
    expect(snapshot[0].firstName).toBe('Ann');
    expect(snapshot[0].tags).toEqual(['a', 'b', 'vip']);
  });
});

describe('normalizePool', () => {
  it.each([
    ['single with a primary', 'single', 'p', ['x'], ['p']],
    ['single without a primary', 'single', null, ['x'], []],
    ['pool: primary first, repeats and empty ids dropped', 'pool', 'p', ['x', '', 'p', 'x', 'y'], ['p', 'x', 'y']],
    ['pool without a primary', 'pool', '', ['x'], ['x']],
  ] as const)('%s', (_case, mode, primary, ids, expected) => {
    expect(normalizePool(mode, primary, ids)).toEqual(expected);
  });
});

describe('normalizeScheduledAt', () => {
  it.each([
    ['a local time with offset', '2025-06-01T10:00:00+05:30', '2025-06-01T04:30:00.000Z'],
    ['an ISO UTC time', '2025-06-01T04:30:00.000Z', '2025-06-01T04:30:00.000Z'],
    ['an empty text', '  ', null],
    ['an unparseable text', 'next tuesday-ish', null],
    ['null', null, null],
  ])('%s', (_case, value, expected) => {
    expect(normalizeScheduledAt(value)).toBe(expected);
  });
});

describe('normalizeCampaignInput', () => {
  it('trims, lower-cases, sorts and counts by the stored rules', () => {
    const stored = normalizeCampaignInput(
      campaignInput({
        name: '  Launch  ',
        templateName: ' Welcome ',
        subject: ' Hi ',
        senderName: ' Sales ',
        senderEmail: ' Sales@Example.com ',
        mergeTags: ['b', 'a', 'b'],
        sendingMode: 'pool',
        senderPoolAccountIds: ['account-2', 'account-1'],
        senderRotationStrategy: 'random' as never,
        senderFailoverEnabled: 'yes' as never,
        contactList: ' Leads ',
        recipientSnapshot: [recipient('a@x.io'), recipient('A@X.io ')],
        audienceSnapshotCreatedAt: null,
        scheduledAt: 'garbage',
        scheduledTimezone: '  ',
      }),
      NOW,
    );
    expect(stored).toMatchObject({
      name: 'Launch',
      templateName: 'Welcome',
      subject: 'Hi',
      senderName: 'Sales',
      senderEmail: 'sales@example.com',
      mergeTags: ['a', 'b'],
      sendingMode: 'pool',
      senderPoolAccountIds: ['account-1', 'account-2'],
      senderRotationStrategy: 'round-robin',
      senderFailoverEnabled: true,
      contactList: 'Leads',
      recipientCount: 1,
      audienceSnapshotCreatedAt: NOW,
      scheduledAt: null,
      scheduledTimezone: systemTimeZone(),
    });
  });

  it('gives an empty snapshot no snapshot time and copies attachments entry by entry', () => {
    const attachment = { id: 'f', name: 'a.pdf', path: '/tmp/a.pdf', size: 3, contentType: 'application/pdf' };
    const input = campaignInput({ recipientSnapshot: [recipient(' ')], attachments: [attachment] });
    const stored = normalizeCampaignInput(input, NOW);
    expect(stored.recipientCount).toBe(0);
    expect(stored.audienceSnapshotCreatedAt).toBeNull();
    expect(stored.attachments).toEqual([attachment]);
    expect(stored.attachments[0]).not.toBe(attachment);
  });
});
