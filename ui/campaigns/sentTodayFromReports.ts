// The sends each sender's daily counter must at least show: the records of every delivery report
// accepted on today's local date, by the sender that sent them. The report is saved with every
// accepted send; the counter lives elsewhere and can fall behind it after a crash.

import { localDateKey } from '../accounts';
import type { DeliveryReport } from './deliveryTypes';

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
