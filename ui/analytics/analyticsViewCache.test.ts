import { describe, expect, it } from 'vitest';
import { buildAnalyticsView, type AnalyticsPeriod } from './analyticsFigures';
import { AnalyticsViewCache } from './analyticsViewCache';
import { account, campaign, DAY, delivery, NOW, report, reportsOf } from '../testing/analyticsData';
import type { DeliveryRecord, DeliveryReport, DeliveryStatus } from '../delivery/deliveryTypes';

const STATUSES: DeliveryStatus[] = ['sent', 'delivered', 'replied', 'bounced', 'failed', 'skipped', 'cancelled', 'queued', 'sending'];

// Records spread over 200 days, of every status, several senders and providers (some by id, some
// by address only, some without either), a few sends in doubt and a time that does not parse.
function mixed(campaignId: string, count: number, seed: number): DeliveryRecord[] {
  return Array.from({ length: count }, (_, index) => {
    const n = index * 7 + seed * 13;
    const fields: Partial<Record<keyof DeliveryRecord, unknown>> = {
      senderAccountId: ['account-1-abc', 'account-2', ''][n % 3],
      senderEmail: ['sales@example.com', 'SALES@example.com', 'other@x.io', ''][n % 4],
      providerId: ['gmail', '', 'smtp'][n % 3],
      providerLabel: ['Gmail SMTP', 'Outlook', ''][(n >> 1) % 3],
    };
    if (n % 11 === 0) fields.lastError = { type: 'unconfirmed', message: 'No reply', occurredAt: '2026-06-01T00:00:00.000Z' };
    if (n % 97 === 0) fields.updatedAt = 'not a time';
    return delivery(campaignId, STATUSES[n % STATUSES.length], (n % 200) + (n % 5) / 10, fields);
  });
}

const campaigns = [campaign('c1', { name: 'Spring' }), campaign('c2', { name: 'Summer' }), campaign('c3', { name: 'No report', status: 'scheduled' })];
const accounts = [account({ id: 'account-1-abc', email: 'Sales@example.com' }), account({ id: 'account-9', email: 'other@x.io' }), account({ id: 'account-2', email: 'none@x.io' })];

// Counts every read of a record of the report.
function counted(source: DeliveryReport): { report: DeliveryReport; reads: () => number } {
  let reads = 0;
  const records = new Proxy(source.records as DeliveryRecord[], {
    get(target, key, receiver) {
      if (typeof key === 'string' && /^\d+$/.test(key)) reads += 1;
      return Reflect.get(target, key, receiver);
    },
  });
  return { report: { ...source, records }, reads: () => reads };
}

describe('AnalyticsViewCache', () => {
  it.each<[AnalyticsPeriod]>([['7d'], ['30d'], ['90d'], ['all']])('gives the figures of every record at once, for %s, also when time moves on', async (period) => {
    const reports = reportsOf(report('c1', mixed('c1', 400, 1), '2026-06-10T00:00:00.000Z'), report('c2', mixed('c2', 300, 2), '2026-06-12T00:00:00.000Z'));
    const cache = new AnalyticsViewCache();
    expect(await cache.view(campaigns, accounts, reports, period, NOW)).toEqual(buildAnalyticsView(campaigns, accounts, reports, period, NOW));
    // Minutes, hours and days later: kept parts are used only while they still give the same.
    for (const later of [NOW + 60_000, NOW + 3 * 3_600_000, NOW + 0.4 * DAY, NOW + 2.5 * DAY, NOW + 40 * DAY]) {
      expect(await cache.view(campaigns, accounts, reports, period, later)).toEqual(buildAnalyticsView(campaigns, accounts, reports, period, later));
    }
    // A report that changed, and one removed.
    const changed = reportsOf(report('c1', mixed('c1', 401, 3), '2026-06-14T00:00:00.000Z'), reports.c2);
    expect(await cache.view(campaigns, accounts, changed, period, NOW)).toEqual(buildAnalyticsView(campaigns, accounts, changed, period, NOW));
    const fewer = reportsOf(reports.c2);
    expect(await cache.view(campaigns, accounts, fewer, period, NOW)).toEqual(buildAnalyticsView(campaigns, accounts, fewer, period, NOW));
    expect(await cache.view(campaigns, accounts, {}, period, NOW)).toEqual(buildAnalyticsView(campaigns, accounts, {}, period, NOW));
  });

  it('does not compute the figures of an unchanged report again when another report changes', async () => {
    // Half a day off every boundary of the period and the comparison: still the same a second later.
    const unchanged = counted(report('c1', Array.from({ length: 500 }, (_, index) => delivery('c1', STATUSES[index % STATUSES.length], (index % 70) + 0.5))));
    const cache = new AnalyticsViewCache();
    await cache.view(campaigns, accounts, { c1: unchanged.report, c2: report('c2', mixed('c2', 10, 2)) }, '30d', NOW);
    const readsAtFirst = unchanged.reads();
    expect(readsAtFirst).toBeGreaterThan(0);
    const changed = { c1: unchanged.report, c2: report('c2', mixed('c2', 11, 2)) };
    const view = await cache.view(campaigns, accounts, changed, '30d', NOW + 1000);
    expect(unchanged.reads()).toBe(readsAtFirst);
    expect(view).toEqual(buildAnalyticsView(campaigns, accounts, changed, '30d', NOW + 1000));
  });

  it('yields to the page between slices, and stops when cancelled', async () => {
    const reports = reportsOf(report('c1', mixed('c1', 5000, 1)));
    let turns = 0;
    const counting = new MessageChannel();
    counting.port1.onmessage = () => {
      turns += 1;
      if (turns < 1000) counting.port2.postMessage(null);
    };
    counting.port2.postMessage(null);
    const view = await new AnalyticsViewCache().view(campaigns, accounts, reports, 'all', NOW, { budgetMs: 0 });
    counting.port1.close();
    expect(turns).toBeGreaterThan(10);
    expect(view).toEqual(buildAnalyticsView(campaigns, accounts, reports, 'all', NOW));

    let asked = 0;
    const stopped = await new AnalyticsViewCache().view(campaigns, accounts, reports, 'all', NOW, { budgetMs: 0, cancelled: () => ++asked > 2 });
    expect(stopped).toBeNull();
  });
});
