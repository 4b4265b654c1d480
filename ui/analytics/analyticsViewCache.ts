// The analytics page's figures without holding the page: each report's part of the figures is
// computed on its own, in slices that yield to the page, and kept with the report object. When
// the reports change, only the reports that changed (a new object) are computed again; a kept
// part is used again as long as no record of its report crossed a boundary of the period, the
// comparison windows or the chart's days since it was computed, so the figures are the same as
// those computed from every record at once (`buildAnalyticsView`).

import type { SenderAccount } from '../senders';
import type { DeliveryRecord, DeliveryReport } from '../delivery/deliveryTypes';
import type { Campaign } from '../campaignDomain/types';
import { OutcomeTally, type OutcomeCounts } from '../delivery/outcomeCounts';
import { forEachInSlices } from '../kit/yieldingSlices';
import {
  activityTime,
  type AnalyticsPeriod,
  type AnalyticsSummary,
  type AnalyticsTrendDay,
  type AnalyticsView,
  type CampaignAnalyticsRow,
  type ComparisonFigure,
  DAY_MS,
  highlights,
  isUnprocessed,
  localDateKey,
  percent,
  periodDays,
  periodLabel,
  type PeriodComparison,
  type ProviderAnalyticsRow,
  type SenderAnalyticsRow,
} from './analyticsFigures';

// One report's part of the figures for a period at a time.
interface ReportPart {
  now: number;
  // The period's records.
  period: OutcomeTally;
  processed: number;
  campaignIds: Set<string>;
  // By sender account id and lower-cased sender address.
  senders: Map<string, { accountId: string | null; email: string; tally: OutcomeTally }>;
  // By provider key, in order of first appearance, with the label of the first record.
  providers: Map<string, { label: string; tally: OutcomeTally }>;
  days: OutcomeTally[];
  // Over every record of the report.
  current: OutcomeTally;
  previous: OutcomeTally;
}

interface ReportEntry {
  // The records' activity times, in record order and sorted.
  times: Float64Array;
  sorted: Float64Array;
  parts: Map<AnalyticsPeriod, ReportPart>;
}

function trendDayCount(period: AnalyticsPeriod): number {
  return Math.min(30, periodDays(period) ?? 30);
}

function localMidnight(now: number): number {
  const today = new Date(now);
  return new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
}

// The times at which the figures of a period change with `now`: the start of the period, the
// ends of the comparison windows, and now itself.
function boundaries(period: AnalyticsPeriod, now: number): number[] {
  const days = periodDays(period);
  if (days === null) return [];
  const span = days * DAY_MS;
  return [now - span, now - 2 * span, now];
}

// Whether a sorted list holds a time from `low` to `high`, both included.
function holdsBetween(sorted: Float64Array, low: number, high: number): boolean {
  let first = 0;
  let last = sorted.length;
  while (first < last) {
    const middle = (first + last) >>> 1;
    if (sorted[middle] < low) first = middle + 1;
    else last = middle;
  }
  return first < sorted.length && sorted[first] <= high;
}

// Whether a part computed at `part.now` gives the same figures at `now`.
function stillHolds(entry: ReportEntry, part: ReportPart, period: AnalyticsPeriod, now: number): boolean {
  if (part.now === now) return true;
  if (localMidnight(part.now) !== localMidnight(now)) return false;
  const before = boundaries(period, part.now);
  const after = boundaries(period, now);
  return before.every((time, index) => !holdsBetween(entry.sorted, Math.min(time, after[index]), Math.max(time, after[index])));
}

function newPart(period: AnalyticsPeriod, now: number): ReportPart {
  return {
    now,
    period: new OutcomeTally(),
    processed: 0,
    campaignIds: new Set(),
    senders: new Map(),
    providers: new Map(),
    days: Array.from({ length: trendDayCount(period) }, () => new OutcomeTally()),
    current: new OutcomeTally(),
    previous: new OutcomeTally(),
  };
}

// Adds one record, of activity time `time`, to a part.
function addRecord(part: ReportPart, record: DeliveryRecord, time: number, period: AnalyticsPeriod, now: number): void {
  const days = periodDays(period);
  if (days !== null) {
    const span = days * DAY_MS;
    if (time >= now - span && time <= now) part.current.add(record);
    else if (time >= now - 2 * span && time < now - span) part.previous.add(record);
  }
  if (days !== null && !(time >= now - days * DAY_MS)) return;
  part.period.add(record);
  if (!isUnprocessed(record)) part.processed += 1;
  part.campaignIds.add(record.campaignId);
  const email = record.senderEmail.toLowerCase();
  const senderKey = `${record.senderAccountId === null ? '\u0001' : `=${record.senderAccountId}`}\u0000${email}`;
  let sender = part.senders.get(senderKey);
  if (!sender) {
    sender = { accountId: record.senderAccountId, email, tally: new OutcomeTally() };
    part.senders.set(senderKey, sender);
  }
  sender.tally.add(record);
  const providerKey = record.providerId || record.providerLabel || 'unknown';
  let provider = part.providers.get(providerKey);
  if (!provider) {
    provider = { label: record.providerLabel || 'Provider', tally: new OutcomeTally() };
    part.providers.set(providerKey, provider);
  }
  provider.tally.add(record);
  const count = part.days.length;
  const first = localMidnight(now) - (count - 1) * DAY_MS;
  if (time >= first) {
    const index = Math.floor((time - first) / DAY_MS);
    if (index < count) part.days[index].add(record);
  }
}

function sortedBy<T>(rows: readonly T[], compare: (a: T, b: T) => number): T[] {
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => compare(a.row, b.row) || a.index - b.index)
    .map((entry) => entry.row);
}

function figure(current: number, previous: number): ComparisonFigure {
  const delta = current === 0 && previous === 0 ? 0 : previous === 0 ? 100 : Math.round(((current - previous) / previous) * 100);
  return { current, previous, delta, direction: delta > 0 ? 'up' : delta < 0 ? 'down' : 'flat' };
}

// The view from the parts of the reports, in the reports' order.
function combine(
  campaigns: readonly Campaign[],
  accounts: readonly SenderAccount[],
  reports: Readonly<Record<string, DeliveryReport>>,
  parts: ReadonlyMap<string, ReportPart>,
  period: AnalyticsPeriod,
  now: number,
): AnalyticsView {
  const ids = Object.keys(reports);
  const whole = new OutcomeTally();
  const campaignIds = new Set<string>();
  const providers = new Map<string, { label: string; tally: OutcomeTally }>();
  const senders: Array<{ accountId: string | null; email: string; tally: OutcomeTally }> = [];
  const count = trendDayCount(period);
  const days = Array.from({ length: count }, () => new OutcomeTally());
  const current = new OutcomeTally();
  const previous = new OutcomeTally();
  for (const id of ids) {
    const part = parts.get(id)!;
    whole.addTally(part.period);
    for (const campaignId of part.campaignIds) campaignIds.add(campaignId);
    for (const [key, provider] of part.providers) {
      const known = providers.get(key);
      if (known) known.tally.addTally(provider.tally);
      else {
        const tally = new OutcomeTally();
        tally.addTally(provider.tally);
        providers.set(key, { label: provider.label, tally });
      }
    }
    for (const sender of part.senders.values()) senders.push(sender);
    part.days.forEach((day, index) => days[index].addTally(day));
    current.addTally(part.current);
    previous.addTally(part.previous);
  }

  const counts = whole.counts();
  const summary: AnalyticsSummary = {
    campaigns: counts.recipients > 0 ? campaignIds.size : campaigns.filter((campaign) => campaign.status === 'active' || campaign.status === 'scheduled').length,
    recipients: counts.recipients,
    accepted: counts.accepted,
    failed: counts.failed,
    bounced: counts.bounced,
    replied: counts.replied,
    skipped: counts.skipped,
    acceptanceRate: percent(counts.accepted, counts.attempted + counts.skipped),
    bounceRate: percent(counts.bounced, counts.accepted),
    replyRate: percent(counts.replied, counts.accepted),
  };

  const campaignRows: CampaignAnalyticsRow[] = [];
  for (const campaign of campaigns) {
    const report = Object.hasOwn(reports, campaign.id) ? reports[campaign.id] : undefined;
    if (!report && period !== 'all') continue;
    const part = report ? parts.get(campaign.id)! : null;
    const own: OutcomeCounts | null = part ? part.period.counts() : null;
    const processed = part ? part.processed : 0;
    campaignRows.push({
      campaignId: campaign.id,
      campaignName: campaign.name,
      status: campaign.status,
      senderName: campaign.senderName,
      senderEmail: campaign.senderEmail,
      recipients: own ? own.recipients : campaign.recipientCount,
      processed,
      accepted: own?.accepted ?? 0,
      failed: own?.failed ?? 0,
      bounced: own?.bounced ?? 0,
      replied: own?.replied ?? 0,
      acceptanceRate: percent(own?.accepted ?? 0, processed),
      savedAt: report ? report.savedAt : null,
    });
  }
  const campaignTable = sortedBy(campaignRows, (a, b) => {
    if (a.savedAt === b.savedAt) return 0;
    if (a.savedAt === null) return 1;
    if (b.savedAt === null) return -1;
    return a.savedAt < b.savedAt ? 1 : -1;
  });

  const senderTable = sortedBy(
    accounts.map((account): SenderAnalyticsRow => {
      const email = account.email.toLowerCase();
      const tally = new OutcomeTally();
      for (const sender of senders) if (sender.accountId === account.id || sender.email === email) tally.addTally(sender.tally);
      const own = tally.counts();
      return {
        accountId: account.id,
        name: account.name,
        email: account.email,
        provider: account.provider,
        attempts: own.attempted,
        accepted: own.accepted,
        failed: own.failed,
        bounced: own.bounced,
        replied: own.replied,
        acceptanceRate: percent(own.accepted, own.attempted),
        failureRate: percent(own.failed, own.attempted),
      };
    }),
    (a, b) => b.attempts - a.attempts,
  );

  const providerTable = sortedBy(
    Array.from(providers, ([key, provider]): ProviderAnalyticsRow => {
      const own = provider.tally.counts();
      return {
        providerId: key,
        providerLabel: provider.label,
        attempts: own.attempted,
        accepted: own.accepted,
        failed: own.failed,
        bounced: own.bounced,
        replied: own.replied,
        acceptanceRate: percent(own.accepted, own.attempted),
      };
    }),
    (a, b) => b.attempts - a.attempts,
  );

  const midnight = localMidnight(now);
  const trend: AnalyticsTrendDay[] = days.map((day, index) => {
    const start = midnight - (count - 1 - index) * DAY_MS;
    const own = day.counts();
    return {
      dateKey: localDateKey(start),
      label: new Date(start).toLocaleDateString('en-IN', { day: '2-digit', month: 'short' }),
      accepted: own.accepted,
      failed: own.failed,
      bounced: own.bounced,
      replied: own.replied,
      total: own.recipients,
    };
  });

  const span = periodDays(period);
  let comparison: PeriodComparison;
  if (span === null) {
    const flat = figure(0, 0);
    comparison = { available: false, label: 'All-time data has no previous period', accepted: flat, replied: flat, bounced: flat, recipients: flat };
  } else {
    const now0 = current.counts();
    const before = previous.counts();
    comparison = {
      available: true,
      label: `Compared with the previous ${span} days`,
      accepted: figure(now0.accepted, before.accepted),
      replied: figure(now0.replied, before.replied),
      bounced: figure(now0.bounced, before.bounced),
      recipients: figure(now0.recipients, before.recipients),
    };
  }

  return {
    periodLabel: periodLabel(period),
    summary,
    unconfirmed: counts.unconfirmed,
    comparison,
    trend,
    campaigns: campaignTable,
    senders: senderTable,
    providers: providerTable,
    highlights: highlights(campaignTable, senderTable, providerTable),
  };
}

export interface AnalyticsViewOptions {
  // Stops the computation (resolving null) once it says so.
  cancelled?: () => boolean;
  budgetMs?: number;
}

// Keeps each report's part of the figures with the report object (a changed report is a new
// object, and its part is computed again).
export class AnalyticsViewCache {
  private entries = new WeakMap<DeliveryReport, ReportEntry>();

  // The view, computed in slices that yield to the page; null when cancelled meanwhile.
  async view(
    campaigns: readonly Campaign[],
    accounts: readonly SenderAccount[],
    reports: Readonly<Record<string, DeliveryReport>>,
    period: AnalyticsPeriod,
    now: number,
    { cancelled = () => false, budgetMs }: AnalyticsViewOptions = {},
  ): Promise<AnalyticsView | null> {
    const parts = new Map<string, ReportPart>();
    for (const id of Object.keys(reports)) {
      const report = reports[id];
      let entry = this.entries.get(report);
      if (!entry) {
        const times = new Float64Array(report.records.length);
        const done = await forEachInSlices(report.records, (record, index) => (times[index] = activityTime(record)), { cancelled, budgetMs });
        if (!done) return null;
        const sorted = times.slice().sort();
        entry = { times, sorted, parts: new Map() };
        this.entries.set(report, entry);
      }
      const kept = entry.parts.get(period);
      if (kept && stillHolds(entry, kept, period, now)) {
        parts.set(id, kept);
        continue;
      }
      const part = newPart(period, now);
      const times = entry.times;
      const done = await forEachInSlices(report.records, (record, index) => addRecord(part, record, times[index], period, now), { cancelled, budgetMs });
      if (!done) return null;
      entry.parts.set(period, part);
      parts.set(id, part);
    }
    if (cancelled()) return null;
    return combine(campaigns, accounts, reports, parts, period, now);
  }
}
