// The campaign analytics of one stored delivery report: rates, timings, the per-minute trend,
// provider and sender rankings, failure reasons and the rule-based insights. `CampaignAnalytics`
// is also the JSON export, so its fields keep their order.

import type { Campaign } from '../../campaignDomain/types';
import type { DeliveryRecord, DeliveryReport } from '../../delivery/deliveryTypes';
import { OutcomeTally, ratePercent, recordOutcome } from '../../delivery/outcomeCounts';
import { forEachInSlices } from '../../kit/yieldingSlices';
import { isFailedClass, parseTime } from '../report';

export interface AnalyticsGroupCounts {
  total: number;
  accepted: number;
  failed: number;
  replied: number;
  successRate: number;
}

export interface ProviderGroup extends AnalyticsGroupCounts {
  key: string;
  label: string;
  transport: string;
}

export interface SenderGroup extends AnalyticsGroupCounts {
  key: string;
  name: string;
  email: string;
  provider: string;
}

export interface TrendGroup {
  label: string;
  accepted: number;
  failed: number;
  total: number;
}

export interface FailureReason {
  label: string;
  count: number;
  rate: number;
}

export interface CampaignAnalytics {
  generatedAt: string;
  campaign: { id: string; name: string; subject: string; status: string; recipients: number };
  summary: {
    total: number;
    accepted: number;
    delivered: number;
    failed: number;
    replied: number;
    acceptanceRate: number;
    failureRate: number;
    replyRate: number;
    averageQueueTimeMs: number | null;
    averageSendTimeMs: number | null;
  };
  providers: ProviderGroup[];
  senders: SenderGroup[];
  trend: TrendGroup[];
  failureReasons: FailureReason[];
  insights: string[];
}

export const TREND_GROUPS = 12;

// The part's share of the whole in percent, as every view shows rates; 0 for an empty whole.
export function rateOf(part: number, whole: number): number {
  return ratePercent(part, whole);
}

export function wasTried(record: DeliveryRecord): boolean {
  return record.attempts > 0 || (record.attemptHistory?.length ?? 0) > 0;
}

// The first of replied, delivered, sent, failed, started and queued times that is set.
export function finalTime(record: DeliveryRecord): number | null {
  const text = record.repliedAt || record.deliveredAt || record.sentAt || record.failedAt || record.startedAt || record.queuedAt;
  return parseTime(text);
}

// A send in doubt (handed over, never confirmed) counts in the total, neither accepted nor failed.
function count(counts: AnalyticsGroupCounts, record: DeliveryRecord): void {
  counts.total += 1;
  const outcome = recordOutcome(record);
  if (outcome === 'accepted') counts.accepted += 1;
  if (outcome === 'failed') counts.failed += 1;
  if (record.status === 'replied') counts.replied += 1;
}

function ranked<T extends AnalyticsGroupCounts>(groups: Iterable<T>): T[] {
  const list = [...groups];
  for (const group of list) group.successRate = rateOf(group.accepted, group.total);
  return list.sort((a, b) => b.successRate - a.successRate || b.accepted - a.accepted);
}

function addProvider(groups: Map<string, ProviderGroup>, record: DeliveryRecord): void {
  if (!wasTried(record)) return;
  const key = `${record.providerLabel}-${record.providerTransport}`;
  let group = groups.get(key);
  if (!group) {
    group = { key, label: record.providerLabel || 'Provider', transport: record.providerTransport || 'unknown', total: 0, accepted: 0, failed: 0, replied: 0, successRate: 0 };
    groups.set(key, group);
  }
  count(group, record);
}

function addSender(groups: Map<string, SenderGroup>, record: DeliveryRecord): void {
  if (!wasTried(record)) return;
  const key = record.senderAccountId || record.senderEmail || record.senderName || 'unknown';
  let group = groups.get(key);
  if (!group) {
    group = {
      key,
      name: record.senderName || 'Unnamed sender',
      email: record.senderEmail || 'No email',
      provider: record.providerLabel || 'Provider',
      total: 0,
      accepted: 0,
      failed: 0,
      replied: 0,
      successRate: 0,
    };
    groups.set(key, group);
  }
  count(group, record);
}

function minuteLabels(): Intl.DateTimeFormat {
  return new Intl.DateTimeFormat('en-IN', { hour: '2-digit', minute: '2-digit' });
}

function addTrend(groups: Map<string, TrendGroup>, record: DeliveryRecord, minuteLabel: Intl.DateTimeFormat): void {
  const time = finalTime(record);
  if (time === null) return;
  const date = new Date(time);
  const key = [date.getFullYear(), date.getMonth(), date.getDate(), date.getHours(), date.getMinutes()].join('-');
  let group = groups.get(key);
  if (!group) {
    group = { label: minuteLabel.format(date), accepted: 0, failed: 0, total: 0 };
    groups.set(key, group);
  }
  group.total += 1;
  const outcome = recordOutcome(record);
  if (outcome === 'accepted') group.accepted += 1;
  if (outcome === 'failed') group.failed += 1;
}

export function providerGroups(records: readonly DeliveryRecord[]): ProviderGroup[] {
  const groups = new Map<string, ProviderGroup>();
  for (const record of records) addProvider(groups, record);
  return ranked(groups.values());
}

export function senderGroups(records: readonly DeliveryRecord[]): SenderGroup[] {
  const groups = new Map<string, SenderGroup>();
  for (const record of records) addSender(groups, record);
  return ranked(groups.values());
}

// Records by local calendar minute of their final time, in order of first occurrence; the last 12.
export function deliveryTrend(records: readonly DeliveryRecord[]): TrendGroup[] {
  const minuteLabel = minuteLabels();
  const groups = new Map<string, TrendGroup>();
  for (const record of records) addTrend(groups, record, minuteLabel);
  return [...groups.values()].slice(-TREND_GROUPS);
}

export interface TrendBar {
  label: string;
  acceptedHeight: number;
  failedHeight: number | null;
  group: TrendGroup;
}

// Bar heights in percent of the largest group total; at least 6, the failed bar only when failed.
export function trendBars(trend: readonly TrendGroup[]): TrendBar[] {
  const largest = Math.max(1, ...trend.map((group) => group.total));
  const height = (value: number) => Math.max(6, (value / largest) * 100);
  return trend.map((group) => ({
    label: group.label,
    acceptedHeight: height(group.accepted),
    failedHeight: group.failed > 0 ? height(group.failed) : null,
    group,
  }));
}

function reasonsOf(counts: ReadonlyMap<string, number>, failed: number): FailureReason[] {
  return [...counts.entries()].map(([label, reasonCount]) => ({ label, count: reasonCount, rate: rateOf(reasonCount, failed) })).sort((a, b) => b.count - a.count);
}

function addReason(counts: Map<string, number>, record: DeliveryRecord): boolean {
  if (!isFailedClass(record.status)) return false;
  const reason = record.lastError?.type || 'unknown';
  counts.set(reason, (counts.get(reason) ?? 0) + 1);
  return true;
}

export function failureReasons(records: readonly DeliveryRecord[]): FailureReason[] {
  const counts = new Map<string, number>();
  let failed = 0;
  for (const record of records) if (addReason(counts, record)) failed += 1;
  return reasonsOf(counts, failed);
}

export function insightsOf(analytics: Pick<CampaignAnalytics, 'providers' | 'senders' | 'summary'>): string[] {
  const bestProvider = analytics.providers[0];
  const bestSender = analytics.senders[0];
  const { summary } = analytics;
  return [
    bestProvider
      ? `${bestProvider.label} has the strongest provider-attempt acceptance rate at ${bestProvider.successRate}%.`
      : 'Provider insights will appear after sending begins.',
    bestSender
      ? `${bestSender.name} is currently the strongest sender with ${bestSender.accepted} accepted ${bestSender.accepted === 1 ? 'message' : 'messages'}.`
      : 'Sender recommendations will appear after delivery data is available.',
    summary.failureRate === 0 && summary.total > 0
      ? 'No delivery failures are present in the stored report.'
      : `${summary.failureRate}% of stored recipient records failed.`,
    summary.replyRate > 0
      ? `${summary.replyRate}% of recipients have a recorded reply.`
      : 'Reply tracking has not recorded a reply for this campaign.',
  ];
}

// The figures of a report's records, gathered a record at a time.
class ReportFigures {
  private readonly tally = new OutcomeTally();
  private queueSum = 0;
  private queueCount = 0;
  private sendSum = 0;
  private sendCount = 0;
  private readonly providers = new Map<string, ProviderGroup>();
  private readonly senders = new Map<string, SenderGroup>();
  private readonly trend = new Map<string, TrendGroup>();
  private readonly minuteLabel = minuteLabels();
  private readonly reasons = new Map<string, number>();
  private failedRecords = 0;

  add(record: DeliveryRecord): void {
    this.tally.add(record);
    const queued = parseTime(record.queuedAt);
    const started = parseTime(record.startedAt);
    if (queued !== null && started !== null) {
      this.queueSum += Math.max(0, started - queued);
      this.queueCount += 1;
    }
    const final = finalTime(record);
    if (started !== null && final !== null) {
      this.sendSum += Math.max(0, final - started);
      this.sendCount += 1;
    }
    addProvider(this.providers, record);
    addSender(this.senders, record);
    addTrend(this.trend, record, this.minuteLabel);
    if (addReason(this.reasons, record)) this.failedRecords += 1;
  }

  result(): Omit<CampaignAnalytics, 'generatedAt' | 'campaign'> {
    const { recipients: total, accepted, delivered, failed, replied } = this.tally.counts();
    const summary = {
      total,
      accepted,
      delivered,
      failed,
      replied,
      acceptanceRate: rateOf(accepted, total),
      failureRate: rateOf(failed, total),
      replyRate: rateOf(replied, total),
      averageQueueTimeMs: this.queueCount === 0 ? null : this.queueSum / this.queueCount,
      averageSendTimeMs: this.sendCount === 0 ? null : this.sendSum / this.sendCount,
    };
    const providers = ranked(this.providers.values());
    const senders = ranked(this.senders.values());
    return {
      summary,
      providers,
      senders,
      trend: [...this.trend.values()].slice(-TREND_GROUPS),
      failureReasons: reasonsOf(this.reasons, this.failedRecords),
      insights: insightsOf({ providers, senders, summary }),
    };
  }
}

function withCampaign(campaign: Campaign, figures: Omit<CampaignAnalytics, 'generatedAt' | 'campaign'>, now: Date): CampaignAnalytics {
  return {
    generatedAt: now.toISOString(),
    campaign: { id: campaign.id, name: campaign.name, subject: campaign.subject, status: campaign.status, recipients: campaign.recipientCount },
    ...figures,
  };
}

export function campaignAnalytics(campaign: Campaign, report: DeliveryReport, now: Date): CampaignAnalytics {
  const figures = new ReportFigures();
  for (const record of report.records) figures.add(record);
  return withCampaign(campaign, figures.result(), now);
}

// The figures of each report computed in slices, kept with the report object (a changed report is
// a new object).
const computedFigures = new WeakMap<DeliveryReport, Omit<CampaignAnalytics, 'generatedAt' | 'campaign'>>();

// `campaignAnalytics` without holding the page: the records are gone through in slices that yield
// to it, and the figures of an unchanged report are not computed again. Null when cancelled.
export async function campaignAnalyticsInSlices(
  campaign: Campaign,
  report: DeliveryReport,
  now: Date,
  options: { cancelled?: () => boolean; budgetMs?: number } = {},
): Promise<CampaignAnalytics | null> {
  let figures = computedFigures.get(report);
  if (!figures) {
    const gathering = new ReportFigures();
    if (!(await forEachInSlices(report.records, (record) => gathering.add(record), options))) return null;
    figures = gathering.result();
    computedFigures.set(report, figures);
  }
  return withCampaign(campaign, figures, now);
}

// The figures already computed for the report (by `campaignAnalyticsInSlices`) with the campaign
// and the time given, else null.
export function keptCampaignAnalytics(campaign: Campaign, report: DeliveryReport, now: Date): CampaignAnalytics | null {
  const figures = computedFigures.get(report);
  return figures ? withCampaign(campaign, figures, now) : null;
}

// "—" when absent, "{n} ms" below a second, "{s} sec" below a minute, else "{m} min".
export function formatAnalyticsDuration(ms: number | null): string {
  if (ms === null || !Number.isFinite(ms)) return '—';
  if (ms < 1000) return `${Math.round(ms)} ms`;
  if (ms < 60_000) return `${(ms / 1000).toFixed(1)} sec`;
  return `${(ms / 60_000).toFixed(1)} min`;
}
