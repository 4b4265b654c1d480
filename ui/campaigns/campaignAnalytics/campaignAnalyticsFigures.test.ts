import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DeliveryErrorType } from '../../delivery/deliveryTypes';
import { attempt, campaign, record, reportOf } from '../../testing/campaignReports';
import {
  campaignAnalytics,
  campaignAnalyticsInSlices,
  deliveryTrend,
  failureReasons,
  formatAnalyticsDuration,
  insightsOf,
  keptCampaignAnalytics,
  providerGroups,
  rateOf,
  senderGroups,
  trendBars,
} from './campaignAnalyticsFigures';

const NOW = new Date('2025-03-01T12:00:00.000Z');
const error = (type: DeliveryErrorType) => ({ type, message: 'x', occurredAt: '2025-03-01T10:00:00.000Z' });
const tried = { attempts: 1 };

// Minute labels and groups follow the system clock; the expectations are written for UTC.
let savedTz: string | undefined;
beforeAll(() => {
  savedTz = process.env.TZ;
  process.env.TZ = 'UTC';
});
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

describe('rates and durations', () => {
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [1, 0, 0],
    [5, -1, 0],
  ])('%i of %i is %i%%', (part, whole, rate) => {
    expect(rateOf(part, whole)).toBe(rate);
  });

  it.each([
    [null, '—'],
    [0, '0 ms'],
    [949.6, '950 ms'],
    [1240, '1.2 sec'],
    [59_949, '59.9 sec'],
    [90_000, '1.5 min'],
  ])('%s ms reads %s', (ms, text) => {
    expect(formatAnalyticsDuration(ms)).toBe(text);
  });
});

describe('an empty report', () => {
  it('shows 0% rates, no averages, no trend and the waiting insights', () => {
    const analytics = campaignAnalytics(campaign(), reportOf([]), NOW);
    expect(analytics.summary).toEqual({
      total: 0,
      accepted: 0,
      delivered: 0,
      failed: 0,
      replied: 0,
      acceptanceRate: 0,
      failureRate: 0,
      replyRate: 0,
      averageQueueTimeMs: null,
      averageSendTimeMs: null,
    });
    expect(analytics.trend).toEqual([]);
    expect(analytics.insights).toEqual([
      'Provider insights will appear after sending begins.',
      'Sender recommendations will appear after delivery data is available.',
      '0% of stored recipient records failed.',
      'Reply tracking has not recorded a reply for this campaign.',
    ]);
    expect(Object.keys(analytics)).toEqual(['generatedAt', 'campaign', 'summary', 'providers', 'senders', 'trend', 'failureReasons', 'insights']);
  });
});

describe('summary', () => {
  it('counts untried records in the rates, averages only qualifying records, and clamps negative times to 0', () => {
    const records = [
      record('c', 'a@x.io', { ...tried, status: 'sent', startedAt: '2025-03-01T10:00:02.000Z', sentAt: '2025-03-01T10:00:03.000Z' }),
      record('c', 'b@x.io', { ...tried, status: 'replied', startedAt: '2025-03-01T10:00:04.000Z', sentAt: '2025-03-01T10:00:05.000Z', repliedAt: '2025-03-01T10:00:10.000Z' }),
      record('c', 'c@x.io', { ...tried, status: 'bounced', startedAt: '2025-03-01T09:59:00.000Z', failedAt: '2025-03-01T09:58:00.000Z' }),
      record('c', 'd@x.io', { status: 'queued' }),
      record('c', 'e@x.io', { ...tried, status: 'failed', queuedAt: null, failedAt: '2025-03-01T10:00:02.000Z' }),
    ];
    const { summary } = campaignAnalytics(campaign(), reportOf(records), NOW);
    // The bounce was accepted by the provider before it bounced: accepted, not failed, as on every view.
    expect(summary).toMatchObject({ total: 5, accepted: 3, delivered: 1, failed: 1, replied: 1, acceptanceRate: 60, failureRate: 20, replyRate: 20 });
    // queued 10:00:00 → started 10:00:02, 10:00:04, and 09:59:00 (counted as 0)
    expect(summary.averageQueueTimeMs).toBe(2000);
    // started → final: 1 s, 6 s, and a negative difference counted as 0
    expect(summary.averageSendTimeMs).toBeCloseTo(7000 / 3);
  });
});

describe('groups', () => {
  it('ranks a sender with 1 of 1 above one with 9 of 10, and equal rates by accepted count', () => {
    const records = [
      ...Array.from({ length: 10 }, (_, i) => record('c', `n${i}@x.io`, { ...tried, status: i === 0 ? 'failed' : 'sent', senderAccountId: 'nine' })),
      record('c', 'one@x.io', { ...tried, status: 'sent', senderAccountId: 'solo', senderName: 'Solo' }),
      record('c', 'p@x.io', { ...tried, status: 'sent', senderAccountId: 'pair', senderName: 'Pair' }),
      record('c', 'q@x.io', { ...tried, status: 'replied', senderAccountId: 'pair', senderName: 'Pair' }),
      record('c', 'never@x.io', { status: 'sent', senderAccountId: 'untried' }),
    ];
    expect(senderGroups(records).map((g) => [g.key, g.accepted, g.total, g.replied, g.successRate])).toEqual([
      ['pair', 2, 2, 1, 100],
      ['solo', 1, 1, 0, 100],
      ['nine', 9, 10, 0, 90],
    ]);
  });

  it('keys senders by id, else address, else name, else "unknown", and takes the first record fields', () => {
    const groups = senderGroups([
      record('c', 'a@x.io', { ...tried, senderAccountId: null, senderEmail: '', senderName: '' }),
      record('c', 'b@x.io', { ...tried, senderAccountId: null, senderEmail: 'x@s.io', senderName: 'X' }),
      record('c', 'c@x.io', { ...tried, senderAccountId: null, senderEmail: '', senderName: 'Only name' }),
      record('c', 'd@x.io', { attemptHistory: [attempt()], senderAccountId: null, senderEmail: '', senderName: '' }),
    ]);
    expect(groups.map((g) => [g.key, g.name, g.email, g.provider, g.total])).toEqual([
      ['unknown', 'Unnamed sender', 'No email', 'Provider', 2],
      ['x@s.io', 'X', 'x@s.io', 'Provider', 1],
      ['Only name', 'Only name', 'No email', 'Provider', 1],
    ]);
  });

  it('groups providers by label and transport', () => {
    const groups = providerGroups([
      record('c', 'a@x.io', { ...tried, status: 'sent', providerLabel: 'Gmail SMTP', providerTransport: 'smtp' }),
      record('c', 'b@x.io', { ...tried, status: 'failed', providerLabel: 'Gmail SMTP', providerTransport: 'smtp' }),
      record('c', 'c@x.io', { ...tried, status: 'sent', providerLabel: 'Gmail SMTP', providerTransport: 'api' }),
    ]);
    expect(groups.map((g) => [g.key, g.label, g.transport, g.total, g.successRate])).toEqual([
      ['Gmail SMTP-api', 'Gmail SMTP', 'api', 1, 100],
      ['Gmail SMTP-smtp', 'Gmail SMTP', 'smtp', 2, 50],
    ]);
  });

  it('orders failure reasons by count with their share of failed records', () => {
    expect(
      failureReasons([
        record('c', 'a@x.io', { status: 'failed', lastError: error('network') }),
        record('c', 'b@x.io', { status: 'bounced', lastError: error('recipient') }),
        record('c', 'c@x.io', { status: 'bounced', lastError: error('recipient') }),
        record('c', 'd@x.io', { status: 'failed', lastError: null }),
        record('c', 'e@x.io', { status: 'skipped', lastError: error('validation') }),
      ]),
    ).toEqual([
      { label: 'recipient', count: 2, rate: 50 },
      { label: 'network', count: 1, rate: 25 },
      { label: 'unknown', count: 1, rate: 25 },
    ]);
  });
});

describe('trend', () => {
  it('keeps the last 12 of 14 minute groups in record order', () => {
    const records = Array.from({ length: 14 }, (_, i) =>
      record('c', `r${i}@x.io`, { status: i % 3 === 0 ? 'failed' : 'sent', sentAt: `2025-03-01T10:${String(i).padStart(2, '0')}:30.000Z` }),
    );
    const trend = deliveryTrend(records);
    expect(trend).toHaveLength(12);
    expect(trend[0].label).toBe('10:02 am');
    expect(trend.at(-1)?.label).toBe('10:13 am');
  });

  it('groups by minute in order of first occurrence and counts outcomes', () => {
    const trend = deliveryTrend([
      record('c', 'a@x.io', { status: 'sent', sentAt: '2025-03-01T10:05:10.000Z' }),
      record('c', 'b@x.io', { status: 'failed', failedAt: '2025-03-01T09:00:00.000Z' }),
      record('c', 'c@x.io', { status: 'replied', repliedAt: '2025-03-01T10:05:50.000Z' }),
      record('c', 'd@x.io', { status: 'queued', queuedAt: 'not a time' }),
    ]);
    expect(trend).toEqual([
      { label: '10:05 am', accepted: 2, failed: 0, total: 2 },
      { label: '09:00 am', accepted: 0, failed: 1, total: 1 },
    ]);
  });

  it('scales bars to the largest total with a 6% floor, drawing failed bars only when there are failures', () => {
    const bars = trendBars([
      { label: 'a', accepted: 0, failed: 0, total: 4 },
      { label: 'b', accepted: 2, failed: 1, total: 3 },
    ]);
    expect(bars.map((bar) => [bar.acceptedHeight, bar.failedHeight])).toEqual([
      [6, null],
      [50, 25],
    ]);
  });
});

describe('insights', () => {
  it.each([
    [1, 'Solo is currently the strongest sender with 1 accepted message.'],
    [2, 'Solo is currently the strongest sender with 2 accepted messages.'],
    [0, 'Solo is currently the strongest sender with 0 accepted messages.'],
  ])('a best sender with %i accepted', (accepted, sentence) => {
    const insights = insightsOf({
      providers: [{ key: 'k', label: 'Gmail API', transport: 'api', total: 2, accepted, failed: 0, replied: 0, successRate: 50 }],
      senders: [{ key: 's', name: 'Solo', email: 'solo@s.io', provider: 'P', total: 2, accepted, failed: 0, replied: 0, successRate: 50 }],
      summary: { total: 4, accepted, delivered: 0, failed: 0, replied: 1, acceptanceRate: 0, failureRate: 0, replyRate: 25, averageQueueTimeMs: null, averageSendTimeMs: null },
    });
    expect(insights).toEqual([
      'Gmail API has the strongest provider-attempt acceptance rate at 50%.',
      sentence,
      'No delivery failures are present in the stored report.',
      '25% of recipients have a recorded reply.',
    ]);
  });
});

describe('the figures computed in slices', () => {
  const statuses = ['sent', 'delivered', 'replied', 'bounced', 'failed', 'skipped', 'queued'] as const;
  // Records of every status over several minutes, senders and providers, some never tried, some in
  // doubt, some without times.
  const mixed = (count: number) =>
    Array.from({ length: count }, (_, index) =>
      record('campaign-1', `r${index}@x.io`, {
        status: statuses[index % statuses.length],
        attempts: index % 5 === 0 ? 0 : 1,
        senderAccountId: ['acc-1', 'acc-2', ''][index % 3],
        senderEmail: ['one@s.io', '', 'two@s.io'][index % 3],
        providerLabel: ['Gmail SMTP', 'Outlook', ''][index % 3],
        providerTransport: ['smtp', 'api'][index % 2],
        queuedAt: index % 13 === 0 ? undefined : new Date(NOW.getTime() - 3_600_000 + index * 1_000).toISOString(),
        startedAt: index % 7 === 0 ? undefined : new Date(NOW.getTime() - 3_600_000 + index * 1_000 + 250).toISOString(),
        sentAt: new Date(NOW.getTime() - 3_600_000 + index * 1_700).toISOString(),
        lastError: index % 4 === 0 ? error(index % 8 === 0 ? 'unconfirmed' : 'network') : undefined,
      }),
    );

  it('are those of the whole report at once, computed over turns of the page, and kept while the report is unchanged', async () => {
    const records = mixed(3000);
    let reads = 0;
    const counted = new Proxy(records, {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) reads += 1;
        return Reflect.get(target, key, receiver);
      },
    });
    const report = { ...reportOf(records), records: counted };
    let turns = 0;
    const ticking = new MessageChannel();
    ticking.port1.onmessage = () => {
      turns += 1;
      if (turns < 1000) ticking.port2.postMessage(null);
    };
    ticking.port2.postMessage(null);
    const sliced = await campaignAnalyticsInSlices(campaign(), report, NOW, { budgetMs: 0 });
    ticking.port1.close();
    expect(turns).toBeGreaterThan(5);
    expect(sliced).toEqual(campaignAnalytics(campaign(), reportOf(records), NOW));

    const readsBefore = reads;
    const renamed = campaign({ name: 'Renamed' });
    const later = new Date(NOW.getTime() + 60_000);
    expect(await campaignAnalyticsInSlices(renamed, report, later)).toEqual(campaignAnalytics(renamed, reportOf(records), later));
    expect(keptCampaignAnalytics(renamed, report, later)).toEqual(campaignAnalytics(renamed, reportOf(records), later));
    expect(reads).toBe(readsBefore);
    expect(keptCampaignAnalytics(renamed, reportOf(records), later)).toBeNull();
  });

  it('stops when cancelled', async () => {
    let asked = 0;
    expect(await campaignAnalyticsInSlices(campaign(), reportOf(mixed(2000)), NOW, { budgetMs: 0, cancelled: () => ++asked > 1 })).toBeNull();
  });
});
