import { describe, expect, it } from 'vitest';
import type { CampaignStatus } from '../../campaignDomain/types';
import { emptySummary } from '../../delivery/deliverySummary';
import { cardEta, cardMenuEntries, configuredSenderCount, progressTitle, scheduleState, sentFigure, statusOfAction } from './cardFigures';

describe('card menu', () => {
  const labels = (status: CampaignStatus, report = false) => cardMenuEntries(status, report).map((entry) => entry.label);

  it.each<[CampaignStatus, boolean, string[]]>([
    ['draft', false, ['View campaign details', 'Edit campaign', 'Duplicate', 'Send now', 'Mark completed', 'Delete']],
    ['scheduled', true, ['View campaign details', 'View delivery report', 'Edit campaign', 'Duplicate', 'Send now', 'Mark completed', 'Delete']],
    ['active', true, ['View campaign details', 'View delivery report', 'Edit campaign', 'Duplicate', 'Pause', 'Mark completed', 'Delete']],
    ['paused', false, ['View campaign details', 'Edit campaign', 'Duplicate', 'Resume', 'Mark completed', 'Delete']],
    ['completed', true, ['View campaign details', 'View delivery report', 'Edit campaign', 'Duplicate', 'Delete']],
  ])('a %s campaign (report %s) offers its entries in order', (status, report, expected) => {
    expect(labels(status, report)).toEqual(expected);
  });

  it('maps the status actions to the status the page is asked for, and only Delete is dangerous', () => {
    expect(['send-now', 'resume', 'pause', 'mark-completed', 'edit'].map((action) => statusOfAction(action as never))).toEqual([
      'active',
      'active',
      'paused',
      'completed',
      null,
    ]);
    expect(cardMenuEntries('draft', true).filter((entry) => entry.danger).map((entry) => entry.label)).toEqual(['Delete']);
  });
});

describe('card ETA', () => {
  // Before a run has a rate: the pacing, one send at a time.
  it.each([
    [1, 1, 'Less than a minute'],
    [0, 5, 'Less than a minute'],
    [31, 1, '30 sec'],
    [10, 0, '1 sec'],
    [2, 0.4, '1 sec'],
    [61, 1, '1 min'],
    [62, 1, '2 min'],
    [3601, 2, '2 hr'],
    [3662, 1, '1 hr 2 min'],
    [10, -3, '1 sec'],
  ])('%i remaining at %s s between sends reads %s', (remaining, delay, expected) => {
    expect(cardEta(remaining, { rate: 0, concurrentSends: 1, delaySeconds: delay })).toBe(expected);
  });

  it.each([
    // The pacing sends a batch of `concurrentSends` at once, then waits the delay.
    ['100 remaining in batches of 3, 1 s apart', 100, { rate: 0, concurrentSends: 3, delaySeconds: 1 }, '33 sec'],
    ['7 remaining in batches of 3, 30 s apart', 7, { rate: 0, concurrentSends: 3, delaySeconds: 30 }, '1 min'],
    // A running campaign's own rate decides, whatever the pacing says.
    ['90 remaining at 0.5 a second', 90, { rate: 0.5, concurrentSends: 3, delaySeconds: 0 }, '3 min'],
    ['68 remaining at 2 a second', 68, { rate: 2, concurrentSends: 3, delaySeconds: 0 }, '34 sec'],
    ['5 remaining at 3 a second', 5, { rate: 3, concurrentSends: 3, delaySeconds: 1 }, '2 sec'],
    ['2 remaining at one every 10 minutes', 2, { rate: 1 / 600, concurrentSends: 1, delaySeconds: 1 }, '20 min'],
  ])('%s: %i remaining, %o, reads %s', (_case, remaining, pace, expected) => {
    expect(cardEta(remaining, pace)).toBe(expected);
  });
});

describe('schedule box', () => {
  const now = Date.parse('2025-03-01T10:00:00.000Z');
  it.each<[CampaignStatus, string | null, string]>([
    ['scheduled', '2025-03-01T10:00:01.000Z', 'upcoming'],
    ['scheduled', '2025-03-01T10:00:00.000Z', 'reached'],
    ['scheduled', '2025-02-01T10:00:00.000Z', 'reached'],
    ['scheduled', null, 'none'],
    ['scheduled', 'not a date', 'none'],
    ['draft', '2025-02-01T10:00:00.000Z', 'none'],
  ])('%s at %s is %s', (status, scheduledAt, expected) => {
    expect(scheduleState({ status, scheduledAt }, now)).toBe(expected);
  });
});

describe('progress block', () => {
  it.each<[CampaignStatus, boolean, number, string]>([
    ['active', true, 5, 'Sending campaign'],
    ['paused', true, 5, 'Sending campaign'],
    ['paused', false, 5, 'Paused safely — ready to resume'],
    ['paused', false, 0, 'Campaign paused after processing'],
    ['completed', false, 0, 'Delivery progress'],
  ])('%s running=%s remaining=%i is titled %s', (status, running, remaining, title) => {
    expect(progressTitle(status, running, { ...emptySummary(), remaining })).toBe(title);
  });

  it('counts bounces and replies as sent, and a pool as its ids with at least one', () => {
    expect(sentFigure({ ...emptySummary(), sent: 1, delivered: 2, replied: 3, bounced: 4, failed: 50 })).toBe(10);
    expect(configuredSenderCount({ sendingMode: 'pool', senderPoolAccountIds: [] })).toBe(1);
    expect(configuredSenderCount({ sendingMode: 'pool', senderPoolAccountIds: ['a', 'b', 'c'] })).toBe(3);
    expect(configuredSenderCount({ sendingMode: 'single', senderPoolAccountIds: ['a', 'b'] })).toBe(1);
  });
});
