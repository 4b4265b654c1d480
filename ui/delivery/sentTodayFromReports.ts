// The sends each sender's daily counter must at least show: the records of every delivery report
// accepted on today's local date, by the sender that sent them. The report is saved with every
// accepted send; the counter lives elsewhere and can fall behind it after a crash.

import { localDateKey } from '../senders';
import type { DeliveryReport } from './deliveryTypes';
import { currentZone, isCurrentSentDays, type ReportSummary } from './reportSummaries';

export function sentTodayFromReports(reports: Readonly<Record<string, DeliveryReport>>, now: Date): Map<string, number> {
  const today = localDateKey(now);
  const counts = new Map<string, number>();
  for (const report of Object.values(reports)) {
    for (const record of report.records) {
      if (!record.sentAt || !record.senderAccountId) continue;
      const sentAt = new Date(record.sentAt);
      if (Number.isNaN(sentAt.getTime()) || localDateKey(sentAt) !== today) continue;
      counts.set(record.senderAccountId, (counts.get(record.senderAccountId) ?? 0) + 1);
    }
  }
  return counts;
}

// The same counts from the summaries kept with the reports; `unknown` lists the reports whose
// summary does not know its sent days in this time zone (their sends are not counted).
export function sentTodayFromSummaries(
  summaries: Readonly<Record<string, ReportSummary>>,
  now: Date,
): { counts: Map<string, number>; unknown: string[] } {
  const today = localDateKey(now);
  const zone = currentZone();
  const counts = new Map<string, number>();
  const unknown: string[] = [];
  for (const [campaignId, summary] of Object.entries(summaries)) {
    if (!isCurrentSentDays(summary.sentDays, zone)) {
      unknown.push(campaignId);
      continue;
    }
    for (const [senderId, days] of Object.entries(summary.sentDays.bySender)) {
      const count = days[today] ?? 0;
      if (count > 0) counts.set(senderId, (counts.get(senderId) ?? 0) + count);
    }
  }
  return { counts, unknown };
}
