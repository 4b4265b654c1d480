// The analytics page's figures, computed from the campaigns, the sender accounts and the stored
// delivery reports for a chosen period: the summary, the rows of the three tables, the daily
// trend, the comparison with the previous period and the highlights.

import type { SenderAccount } from '../senders';
import type { DeliveryRecord, DeliveryReport } from '../delivery/deliveryTypes';
import type { Campaign } from '../campaignDomain/types';
import { countOutcomes, outcomeClass, ratePercent } from '../delivery/outcomeCounts';

export type AnalyticsPeriod = '7d' | '30d' | '90d' | 'all';

export const analyticsPeriods: ReadonlyArray<{ id: AnalyticsPeriod; label: string; days: number | null }> = [
  { id: '7d', label: 'Last 7 days', days: 7 },
  { id: '30d', label: 'Last 30 days', days: 30 },
  { id: '90d', label: 'Last 90 days', days: 90 },
  { id: 'all', label: 'All time', days: null },
];

export const DAY_MS = 86_400_000;

export function periodDays(period: AnalyticsPeriod): number | null {
  return analyticsPeriods.find((entry) => entry.id === period)?.days ?? null;
}

export function periodLabel(period: AnalyticsPeriod): string {
  return analyticsPeriods.find((entry) => entry.id === period)?.label ?? 'All time';
}

const ACTIVITY_FIELDS = ['repliedAt', 'bouncedAt', 'deliveredAt', 'sentAt', 'failedAt', 'updatedAt', 'queuedAt'] as const;

// The first set time of the record's life, newest event first; a text that does not parse is 0.
export function activityTime(record: DeliveryRecord): number {
  for (const field of ACTIVITY_FIELDS) {
    const value = record[field];
    if (value) {
      const time = Date.parse(value);
      return Number.isNaN(time) ? 0 : time;
    }
  }
  return 0;
}

export function isAccepted(record: DeliveryRecord): boolean {
  return outcomeClass(record.status) === 'accepted';
}
export function isSkipped(record: DeliveryRecord): boolean {
  return outcomeClass(record.status) === 'skipped';
}
export function isUnprocessed(record: DeliveryRecord): boolean {
  return outcomeClass(record.status) === 'pending';
}

// part ÷ whole in percent as every view shows rates, held between 0 and 100; 0 for an empty whole.
export function percent(part: number, whole: number): number {
  return ratePercent(part, whole);
}

export function inPeriod(record: DeliveryRecord, period: AnalyticsPeriod, now: number): boolean {
  const days = periodDays(period);
  return days === null || activityTime(record) >= now - days * DAY_MS;
}

interface Counts {
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  skipped: number;
}

// `failed` leaves out the sends in doubt (handed over, never confirmed: they may have been
// delivered); `attempted` counts them.
function countClasses(records: readonly DeliveryRecord[]): Counts & { attempted: number; unconfirmed: number } {
  const { accepted, failed, unconfirmed, bounced, replied, skipped, attempted } = countOutcomes(records);
  return { accepted, failed, unconfirmed, bounced, replied, skipped, attempted };
}

export interface AnalyticsSummary {
  campaigns: number;
  recipients: number;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  skipped: number;
  acceptanceRate: number;
  bounceRate: number;
  replyRate: number;
}

export interface CampaignAnalyticsRow {
  campaignId: string;
  campaignName: string;
  status: string;
  senderName: string;
  senderEmail: string;
  recipients: number;
  processed: number;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  acceptanceRate: number;
  savedAt: string | null;
}

export interface SenderAnalyticsRow {
  accountId: string;
  name: string;
  email: string;
  provider: string;
  attempts: number;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  acceptanceRate: number;
  failureRate: number;
}

export interface ProviderAnalyticsRow {
  providerId: string;
  providerLabel: string;
  attempts: number;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  acceptanceRate: number;
}

export interface AnalyticsTrendDay {
  dateKey: string;
  label: string;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  total: number;
}

export type ComparisonDirection = 'up' | 'down' | 'flat';

export interface ComparisonFigure {
  current: number;
  previous: number;
  delta: number;
  direction: ComparisonDirection;
}

export interface PeriodComparison {
  available: boolean;
  label: string;
  accepted: ComparisonFigure;
  replied: ComparisonFigure;
  bounced: ComparisonFigure;
  recipients: ComparisonFigure;
}

export function allRecords(reports: Readonly<Record<string, DeliveryReport>>): DeliveryRecord[] {
  return Object.values(reports).flatMap((report) => report.records);
}

export function periodRecords(reports: Readonly<Record<string, DeliveryReport>>, period: AnalyticsPeriod, now: number): DeliveryRecord[] {
  return allRecords(reports).filter((record) => inPeriod(record, period, now));
}

export function summarize(records: readonly DeliveryRecord[], campaigns: readonly Campaign[]): AnalyticsSummary {
  const counts = countClasses(records);
  const campaignCount =
    records.length > 0 ? new Set(records.map((record) => record.campaignId)).size : campaigns.filter((campaign) => campaign.status === 'active' || campaign.status === 'scheduled').length;
  return {
    campaigns: campaignCount,
    recipients: records.length,
    accepted: counts.accepted,
    failed: counts.failed,
    bounced: counts.bounced,
    replied: counts.replied,
    skipped: counts.skipped,
    acceptanceRate: percent(counts.accepted, counts.attempted + counts.skipped),
    bounceRate: percent(counts.bounced, counts.accepted),
    replyRate: percent(counts.replied, counts.accepted),
  };
}

// Stable: rows that compare equal keep their order.
function sortedBy<T>(rows: readonly T[], compare: (a: T, b: T) => number): T[] {
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => compare(a.row, b.row) || a.index - b.index)
    .map((entry) => entry.row);
}

export function campaignRows(
  campaigns: readonly Campaign[],
  reports: Readonly<Record<string, DeliveryReport>>,
  period: AnalyticsPeriod,
  now: number,
): CampaignAnalyticsRow[] {
  const rows: CampaignAnalyticsRow[] = [];
  for (const campaign of campaigns) {
    const report = Object.hasOwn(reports, campaign.id) ? reports[campaign.id] : undefined;
    if (!report && period !== 'all') continue;
    const records = report ? report.records.filter((record) => inPeriod(record, period, now)) : [];
    const counts = countClasses(records);
    const processed = records.filter((record) => !isUnprocessed(record)).length;
    rows.push({
      campaignId: campaign.id,
      campaignName: campaign.name,
      status: campaign.status,
      senderName: campaign.senderName,
      senderEmail: campaign.senderEmail,
      recipients: report ? records.length : campaign.recipientCount,
      processed,
      accepted: counts.accepted,
      failed: counts.failed,
      bounced: counts.bounced,
      replied: counts.replied,
      acceptanceRate: percent(counts.accepted, processed),
      savedAt: report ? report.savedAt : null,
    });
  }
  // Newest report first, compared as texts; campaigns without one last.
  return sortedBy(rows, (a, b) => {
    if (a.savedAt === b.savedAt) return 0;
    if (a.savedAt === null) return 1;
    if (b.savedAt === null) return -1;
    return a.savedAt < b.savedAt ? 1 : -1;
  });
}

export function senderRows(accounts: readonly SenderAccount[], records: readonly DeliveryRecord[]): SenderAnalyticsRow[] {
  const rows = accounts.map((account): SenderAnalyticsRow => {
    const email = account.email.toLowerCase();
    const own = records.filter((record) => record.senderAccountId === account.id || record.senderEmail.toLowerCase() === email);
    // Recipients still queued, and those left out, are no attempt of the sender.
    const counts = countClasses(own);
    return {
      accountId: account.id,
      name: account.name,
      email: account.email,
      provider: account.provider,
      attempts: counts.attempted,
      accepted: counts.accepted,
      failed: counts.failed,
      bounced: counts.bounced,
      replied: counts.replied,
      acceptanceRate: percent(counts.accepted, counts.attempted),
      failureRate: percent(counts.failed, counts.attempted),
    };
  });
  return sortedBy(rows, (a, b) => b.attempts - a.attempts);
}

export function providerRows(records: readonly DeliveryRecord[]): ProviderAnalyticsRow[] {
  const groups = new Map<string, DeliveryRecord[]>();
  for (const record of records) {
    const key = record.providerId || record.providerLabel || 'unknown';
    const group = groups.get(key);
    if (group) group.push(record);
    else groups.set(key, [record]);
  }
  const rows = Array.from(groups, ([key, group]): ProviderAnalyticsRow => {
    const counts = countClasses(group);
    return {
      providerId: key,
      providerLabel: group[0].providerLabel || 'Provider',
      attempts: counts.attempted,
      accepted: counts.accepted,
      failed: counts.failed,
      bounced: counts.bounced,
      replied: counts.replied,
      acceptanceRate: percent(counts.accepted, counts.attempted),
    };
  });
  return sortedBy(rows, (a, b) => b.attempts - a.attempts);
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

export function localDateKey(time: number): string {
  const date = new Date(time);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// One day per column: the period's days, 30 for all time, at most 30, ending today.
export function dailyTrend(records: readonly DeliveryRecord[], period: AnalyticsPeriod, now: number): AnalyticsTrendDay[] {
  const count = Math.min(30, periodDays(period) ?? 30);
  const today = new Date(now);
  const midnight = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
  const days: AnalyticsTrendDay[] = [];
  for (let index = 0; index < count; index += 1) {
    const start = midnight - (count - 1 - index) * DAY_MS;
    const inDay = records.filter((record) => {
      const time = activityTime(record);
      return time >= start && time < start + DAY_MS;
    });
    const counts = countClasses(inDay);
    days.push({
      dateKey: localDateKey(start),
      label: new Date(start).toLocaleDateString('en-IN', { day: '2-digit', month: 'short' }),
      accepted: counts.accepted,
      failed: counts.failed,
      bounced: counts.bounced,
      replied: counts.replied,
      total: inDay.length,
    });
  }
  return days;
}

function figure(current: number, previous: number): ComparisonFigure {
  const delta = current === 0 && previous === 0 ? 0 : previous === 0 ? 100 : Math.round(((current - previous) / previous) * 100);
  return { current, previous, delta, direction: delta > 0 ? 'up' : delta < 0 ? 'down' : 'flat' };
}

export function comparePeriods(records: readonly DeliveryRecord[], period: AnalyticsPeriod, now: number): PeriodComparison {
  const days = periodDays(period);
  if (days === null) {
    const flat = figure(0, 0);
    return { available: false, label: 'All-time data has no previous period', accepted: flat, replied: flat, bounced: flat, recipients: flat };
  }
  const span = days * DAY_MS;
  const current = records.filter((record) => {
    const time = activityTime(record);
    return time >= now - span && time <= now;
  });
  const previous = records.filter((record) => {
    const time = activityTime(record);
    return time >= now - 2 * span && time < now - span;
  });
  const currentCounts = countClasses(current);
  const previousCounts = countClasses(previous);
  return {
    available: true,
    label: `Compared with the previous ${days} days`,
    accepted: figure(currentCounts.accepted, previousCounts.accepted),
    replied: figure(currentCounts.replied, previousCounts.replied),
    bounced: figure(currentCounts.bounced, previousCounts.bounced),
    recipients: figure(current.length, previous.length),
  };
}

// The first row with the highest value among those that qualify.
function best<T>(rows: readonly T[], qualifies: (row: T) => boolean, value: (row: T) => number): T | null {
  let found: T | null = null;
  for (const row of rows) {
    if (qualifies(row) && (found === null || value(row) > value(found))) found = row;
  }
  return found;
}

export interface AnalyticsHighlights {
  campaign: CampaignAnalyticsRow | null;
  sender: SenderAnalyticsRow | null;
  provider: ProviderAnalyticsRow | null;
}

export function highlights(
  campaigns: readonly CampaignAnalyticsRow[],
  senders: readonly SenderAnalyticsRow[],
  providers: readonly ProviderAnalyticsRow[],
): AnalyticsHighlights {
  return {
    campaign: best(campaigns, (row) => row.processed > 0, (row) => row.acceptanceRate),
    sender: best(senders, (row) => row.attempts > 0, (row) => row.acceptanceRate),
    provider: best(providers, (row) => row.failed >= 1, (row) => row.failed),
  };
}

export type AnalyticsSort = 'activity' | 'acceptance' | 'failures' | 'replies';

export const analyticsSorts: ReadonlyArray<{ id: AnalyticsSort; label: string }> = [
  { id: 'activity', label: 'Activity' },
  { id: 'acceptance', label: 'Acceptance rate' },
  { id: 'failures', label: 'Failures' },
  { id: 'replies', label: 'Replies' },
];

interface SortableRow {
  accepted: number;
  failed: number;
  replied: number;
  acceptanceRate: number;
}

function sortValue(row: SortableRow, sort: AnalyticsSort): number {
  switch (sort) {
    case 'activity':
      return row.accepted + row.failed + row.replied;
    case 'acceptance':
      return row.acceptanceRate;
    case 'failures':
      return row.failed;
    case 'replies':
      return row.replied;
  }
}

export function sortRows<T extends SortableRow>(rows: readonly T[], sort: AnalyticsSort): T[] {
  return sortedBy(rows, (a, b) => sortValue(b, sort) - sortValue(a, sort));
}

function matches(query: string, values: readonly string[]): boolean {
  const needle = query.trim().toLowerCase();
  return needle === '' || values.some((value) => value.toLowerCase().includes(needle));
}

export function searchCampaignRows(rows: readonly CampaignAnalyticsRow[], query: string): CampaignAnalyticsRow[] {
  return rows.filter((row) => matches(query, [row.campaignName, row.senderName, row.senderEmail, row.status]));
}

export function searchSenderRows(rows: readonly SenderAnalyticsRow[], query: string): SenderAnalyticsRow[] {
  return rows.filter((row) => matches(query, [row.name, row.email, row.provider]));
}

export function searchProviderRows(rows: readonly ProviderAnalyticsRow[], query: string): ProviderAnalyticsRow[] {
  return rows.filter((row) => matches(query, [row.providerId, row.providerLabel]));
}

export interface AnalyticsView {
  periodLabel: string;
  summary: AnalyticsSummary;
  // The period's recipients in doubt, shown beside the summary's figures.
  unconfirmed: number;
  comparison: PeriodComparison;
  trend: AnalyticsTrendDay[];
  // Unsearched rows in their starting order (the highlights read these).
  campaigns: CampaignAnalyticsRow[];
  senders: SenderAnalyticsRow[];
  providers: ProviderAnalyticsRow[];
  highlights: AnalyticsHighlights;
}

export function buildAnalyticsView(
  campaigns: readonly Campaign[],
  accounts: readonly SenderAccount[],
  reports: Readonly<Record<string, DeliveryReport>>,
  period: AnalyticsPeriod,
  now: number,
): AnalyticsView {
  const stored = allRecords(reports);
  const records = stored.filter((record) => inPeriod(record, period, now));
  const campaignTable = campaignRows(campaigns, reports, period, now);
  const senderTable = senderRows(accounts, records);
  const providerTable = providerRows(records);
  return {
    periodLabel: periodLabel(period),
    summary: summarize(records, campaigns),
    unconfirmed: countOutcomes(records).unconfirmed,
    comparison: comparePeriods(stored, period, now),
    trend: dailyTrend(records, period, now),
    campaigns: campaignTable,
    senders: senderTable,
    providers: providerTable,
    highlights: highlights(campaignTable, senderTable, providerTable),
  };
}

export interface VisibleTables {
  campaigns: CampaignAnalyticsRow[];
  senders: SenderAnalyticsRow[];
  providers: ProviderAnalyticsRow[];
}

// The rows as the tables show them: searched, then sorted.
export function visibleTables(view: AnalyticsView, query: string, sort: AnalyticsSort): VisibleTables {
  return {
    campaigns: sortRows(searchCampaignRows(view.campaigns, query), sort),
    senders: sortRows(searchSenderRows(view.senders, query), sort),
    providers: sortRows(searchProviderRows(view.providers, query), sort),
  };
}
