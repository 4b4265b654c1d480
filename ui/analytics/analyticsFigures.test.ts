import { describe, expect, it } from 'vitest';
import {
  activityTime,
  buildAnalyticsView,
  campaignRows,
  comparePeriods,
  dailyTrend,
  highlights,
  percent,
  periodRecords,
  providerRows,
  senderRows,
  sortRows,
  summarize,
  visibleTables,
  type AnalyticsPeriod,
  type AnalyticsSort,
} from './analyticsFigures';
import { account, campaign, DAY, daysAgo, delivery, NOW, report, reportsOf } from '../testing/analyticsData';
import type { DeliveryStatus } from '../delivery/deliveryTypes';

describe('percent', () => {
  it.each<[number, number, number]>([
    [1, 3, 33],
    [2, 3, 67],
    [5, 0, 0],
    [5, -1, 0],
    [7, 5, 100],
    [0, 5, 0],
  ])('%d of %d is %d', (part, whole, expected) => {
    expect(percent(part, whole)).toBe(expected);
  });
});

describe('activityTime', () => {
  it.each<[string, Record<string, unknown>, number]>([
    ['the reply first', { repliedAt: daysAgo(1), sentAt: daysAgo(3) }, NOW - DAY],
    ['the bounce before the send', { bouncedAt: daysAgo(2), sentAt: daysAgo(3) }, NOW - 2 * DAY],
    ['the update when nothing else is set', {}, NOW - 5 * DAY],
    ['0 for a text that does not parse', { sentAt: 'yesterday' }, 0],
  ])('takes %s', (_case, fields, expected) => {
    expect(activityTime(delivery('c1', 'sent', 5, fields))).toBe(expected);
  });
});

describe('period records and summary', () => {
  const records = [
    delivery('c1', 'sent', 1),
    delivery('c1', 'bounced', 2),
    delivery('c1', 'replied', 3),
    delivery('c1', 'failed', 4),
    delivery('c2', 'skipped', 5),
    delivery('c2', 'cancelled', 6),
    delivery('c2', 'queued', 8),
    delivery('c3', 'delivered', 40),
  ];
  const reports = reportsOf(report('c1', records.slice(0, 4)), report('c2', records.slice(4, 7)), report('c3', records.slice(7)));

  it.each<[AnalyticsPeriod, number]>([
    ['7d', 6],
    ['30d', 7],
    ['90d', 8],
    ['all', 8],
  ])('%s covers %d records', (period, count) => {
    expect(periodRecords(reports, period, NOW)).toHaveLength(count);
  });

  it('counts a bounce as accepted and as bounced', () => {
    expect(summarize(periodRecords(reports, '7d', NOW), [])).toEqual({
      campaigns: 2,
      recipients: 6,
      accepted: 3,
      failed: 1,
      bounced: 1,
      replied: 1,
      skipped: 2,
      acceptanceRate: 50,
      bounceRate: 33,
      replyRate: 33,
    });
  });

  it('counts the active and scheduled campaigns when there are no records', () => {
    const campaigns = [campaign('a', { status: 'active' }), campaign('b', { status: 'scheduled' }), campaign('c', { status: 'draft' })];
    expect(summarize([], campaigns).campaigns).toBe(2);
  });
});

describe('campaign rows', () => {
  const campaigns = [
    campaign('old', { name: 'Old' }),
    campaign('none', { name: 'No report', recipientCount: 42 }),
    campaign('new', { name: 'New' }),
  ];
  const reports = reportsOf(
    report('old', [delivery('old', 'sent', 1), delivery('old', 'queued', 1), delivery('old', 'bounced', 60)], daysAgo(10)),
    report('new', [delivery('new', 'failed', 2)], daysAgo(2)),
  );

  it('lists every campaign for all time, newest report first, one without a report last', () => {
    const rows = campaignRows(campaigns, reports, 'all', NOW);
    expect(rows.map((row) => [row.campaignId, row.recipients, row.processed, row.accepted, row.bounced, row.acceptanceRate, row.savedAt])).toEqual([
      ['new', 1, 1, 0, 0, 0, daysAgo(2)],
      ['old', 3, 2, 2, 1, 100, daysAgo(10)],
      ['none', 42, 0, 0, 0, 0, null],
    ]);
  });

  it('lists only campaigns with a report for a bounded period, with the period records', () => {
    const rows = campaignRows(campaigns, reports, '30d', NOW);
    expect(rows.map((row) => [row.campaignId, row.recipients, row.processed])).toEqual([
      ['new', 1, 1],
      ['old', 2, 1],
    ]);
  });
});

describe('sender and provider rows', () => {
  const records = [
    delivery('c', 'sent', 1, { senderAccountId: 'a1', senderEmail: 'one@x.io' }),
    delivery('c', 'failed', 1, { senderAccountId: null, senderEmail: 'ONE@X.IO' }),
    delivery('c', 'sent', 1, { senderAccountId: 'a2', senderEmail: 'two@x.io', providerId: null, providerLabel: 'Custom SMTP' }),
    delivery('c', 'failed', 1, { senderAccountId: 'a2', senderEmail: 'two@x.io', providerId: null, providerLabel: '' }),
  ];

  it('matches records by account id or by address in any letter case, and keeps idle senders', () => {
    const accounts = [account({ id: 'a0', email: 'idle@x.io' }), account({ id: 'a2', email: 'two@x.io' }), account({ id: 'a1', email: 'one@x.io' })];
    const rows = senderRows(accounts, records);
    expect(rows.map((row) => [row.accountId, row.attempts, row.accepted, row.failed, row.acceptanceRate, row.failureRate])).toEqual([
      ['a2', 2, 1, 1, 50, 50],
      ['a1', 2, 1, 1, 50, 50],
      ['a0', 0, 0, 0, 0, 0],
    ]);
  });

  it('groups providers by id, else label, else unknown', () => {
    const rows = providerRows([...records, delivery('c', 'sent', 1)]);
    expect(rows.map((row) => [row.providerId, row.providerLabel, row.attempts, row.failed])).toEqual([
      ['gmail', 'Gmail SMTP', 3, 1],
      ['Custom SMTP', 'Custom SMTP', 1, 0],
      ['unknown', 'Provider', 1, 1],
    ]);
  });
});

describe('dailyTrend', () => {
  it.each<[AnalyticsPeriod, number]>([
    ['7d', 7],
    ['30d', 30],
    ['90d', 30],
    ['all', 30],
  ])('%s charts %d days ending today', (period, count) => {
    const days = dailyTrend([], period, NOW);
    expect(days).toHaveLength(count);
    const today = new Date(NOW);
    expect(days[count - 1].dateKey).toBe(`${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`);
  });

  it('puts each record in the local day of its activity', () => {
    const records = [delivery('c', 'sent', 0), delivery('c', 'replied', 0), delivery('c', 'failed', 1), delivery('c', 'bounced', 1), delivery('c', 'skipped', 40)];
    const days = dailyTrend(records, '7d', NOW);
    expect(days[6]).toMatchObject({ accepted: 2, replied: 1, failed: 0, total: 2 });
    expect(days[5]).toMatchObject({ accepted: 1, failed: 1, bounced: 1, total: 2 });
    expect(days.reduce((sum, day) => sum + day.total, 0)).toBe(4);
  });
});

describe('comparePeriods', () => {
  it('is unavailable for all time', () => {
    const result = comparePeriods([delivery('c', 'sent', 1)], 'all', NOW);
    expect(result.available).toBe(false);
    expect(result.label).toBe('All-time data has no previous period');
    expect(result.recipients).toEqual({ current: 0, previous: 0, delta: 0, direction: 'flat' });
  });

  it('compares 0 with 0 as flat when every record is older than both windows', () => {
    const result = comparePeriods([delivery('c', 'sent', 15), delivery('c', 'replied', 20)], '7d', NOW);
    expect(result).toMatchObject({ available: true, label: 'Compared with the previous 7 days' });
    expect(result.accepted).toEqual({ current: 0, previous: 0, delta: 0, direction: 'flat' });
  });

  it.each<[string, DeliveryStatus[], DeliveryStatus[], number, string]>([
    ['growth from nothing', ['sent'], [], 100, 'up'],
    ['a fall', ['sent'], ['sent', 'sent', 'sent', 'sent'], -75, 'down'],
    ['a rise with rounding', ['sent', 'sent', 'sent', 'sent'], ['sent', 'sent', 'sent'], 33, 'up'],
    ['no change', ['sent'], ['sent'], 0, 'flat'],
  ])('reports %s', (_case, current, previous, delta, direction) => {
    const records = [...current.map((status) => delivery('c', status, 2)), ...previous.map((status) => delivery('c', status, 9))];
    expect(comparePeriods(records, '7d', NOW).accepted).toMatchObject({ current: current.length, previous: previous.length, delta, direction });
  });

  it('puts the boundary now − d days in the current window, now − 2d in the previous one', () => {
    const records = [delivery('c', 'sent', 7), delivery('c', 'sent', 14), delivery('c', 'sent', 14.0001)];
    expect(comparePeriods(records, '7d', NOW).recipients).toMatchObject({ current: 1, previous: 1 });
  });
});

describe('highlights, sorting and search', () => {
  it('takes the first of equals and ignores rows without activity or failures', () => {
    const campaigns = [
      { campaignName: 'Idle', processed: 0, acceptanceRate: 100 },
      { campaignName: 'First', processed: 2, acceptanceRate: 80 },
      { campaignName: 'Second', processed: 5, acceptanceRate: 80 },
    ];
    const providers = [{ providerLabel: 'Clean', failed: 0 }];
    const result = highlights(campaigns as never, [] as never, providers as never);
    expect(result.campaign?.campaignName).toBe('First');
    expect(result.sender).toBeNull();
    expect(result.provider).toBeNull();
  });

  const rows = [
    { id: 'a', accepted: 1, failed: 0, replied: 0, acceptanceRate: 100 },
    { id: 'b', accepted: 5, failed: 3, replied: 1, acceptanceRate: 50 },
    { id: 'c', accepted: 2, failed: 4, replied: 3, acceptanceRate: 50 },
    { id: 'd', accepted: 0, failed: 0, replied: 0, acceptanceRate: 0 },
  ];
  it.each<[AnalyticsSort, string[]]>([
    ['activity', ['b', 'c', 'a', 'd']],
    ['acceptance', ['a', 'b', 'c', 'd']],
    ['failures', ['c', 'b', 'a', 'd']],
    ['replies', ['c', 'b', 'a', 'd']],
  ])('sorts by %s, equals keeping their order', (sort, expected) => {
    expect(sortRows(rows, sort).map((row) => row.id)).toEqual(expected);
  });

  it('narrows the tables but not the highlights', () => {
    const campaigns = [campaign('c1', { name: 'Spring promo' }), campaign('c2', { name: 'Autumn', senderEmail: 'fall@x.io' })];
    const reports = reportsOf(
      report('c1', [delivery('c1', 'sent', 1), delivery('c1', 'sent', 1)]),
      report('c2', [delivery('c2', 'sent', 1), delivery('c2', 'failed', 1)]),
    );
    const view = buildAnalyticsView(campaigns, [account()], reports, '30d', NOW);
    const tables = visibleTables(view, '  SPRING ', 'activity');
    expect(tables.campaigns.map((row) => row.campaignId)).toEqual(['c1']);
    expect(visibleTables(view, 'fall@', 'activity').campaigns.map((row) => row.campaignId)).toEqual(['c2']);
    expect(tables.senders).toEqual([]);
    expect(tables.providers).toEqual([]);
    expect(visibleTables(view, 'gmail', 'activity').providers).toHaveLength(1);
    expect(view.highlights.campaign?.campaignId).toBe('c1');
    expect(view.highlights.provider).toMatchObject({ providerId: 'gmail', failed: 1 });
  });
});
