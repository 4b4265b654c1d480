// One definition of a campaign's outcome counts, for every view that shows them (the card, the
// details, the delivery report, the analytics panel and page, the sender health):
// - accepted: the provider took the message: "sent", "delivered", "replied", and "bounced" (a bounce
//   arrives after the provider accepted the message);
// - failed: the provider never accepted it ("failed");
// - bounced, replied, delivered: parts of accepted ("delivered" counts replied messages as well);
// - skipped: left out on purpose ("skipped", "cancelled");
// - pending: not processed yet ("queued", "preparing", "sending"); a pending recipient is not an
//   attempt, whatever its attempt counter says;
// - attempted: accepted + failed, the recipients a send was made for.

import type { DeliveryStatus, DeliverySummary } from './deliveryTypes';

export type OutcomeClass = 'accepted' | 'failed' | 'skipped' | 'pending';

export interface OutcomeCounts {
  recipients: number;
  attempted: number;
  accepted: number;
  failed: number;
  bounced: number;
  replied: number;
  delivered: number;
  skipped: number;
  pending: number;
}

const CLASSES: Readonly<Record<DeliveryStatus, OutcomeClass>> = {
  queued: 'pending',
  preparing: 'pending',
  sending: 'pending',
  sent: 'accepted',
  delivered: 'accepted',
  replied: 'accepted',
  bounced: 'accepted',
  failed: 'failed',
  skipped: 'skipped',
  cancelled: 'skipped',
};

// An unknown status is treated as not yet processed.
export function outcomeClass(status: DeliveryStatus | string): OutcomeClass {
  return Object.hasOwn(CLASSES, status) ? CLASSES[status as DeliveryStatus] : 'pending';
}

export function isAccepted(status: DeliveryStatus | string): boolean {
  return outcomeClass(status) === 'accepted';
}

export function isAttempted(status: DeliveryStatus | string): boolean {
  const kind = outcomeClass(status);
  return kind === 'accepted' || kind === 'failed';
}

// The counts of a number of records of each status.
function fromStatusCounts(count: (status: DeliveryStatus) => number, recipients: number): OutcomeCounts {
  const accepted = count('sent') + count('delivered') + count('replied') + count('bounced');
  const failed = count('failed');
  return {
    recipients,
    attempted: accepted + failed,
    accepted,
    failed,
    bounced: count('bounced'),
    replied: count('replied'),
    delivered: count('delivered') + count('replied'),
    skipped: count('skipped') + count('cancelled'),
    pending: count('queued') + count('preparing') + count('sending'),
  };
}

export function countOutcomes(records: Iterable<{ readonly status: DeliveryStatus | string }>): OutcomeCounts {
  const byStatus = new Map<string, number>();
  let recipients = 0;
  for (const record of records) {
    recipients += 1;
    byStatus.set(record.status, (byStatus.get(record.status) ?? 0) + 1);
  }
  const counts = fromStatusCounts((status) => byStatus.get(status) ?? 0, recipients);
  // Records of an unknown status are pending.
  counts.pending = recipients - counts.accepted - counts.failed - counts.skipped;
  return counts;
}

export function outcomesOfSummary(summary: DeliverySummary): OutcomeCounts {
  const counts = fromStatusCounts((status) => summary[status], summary.total);
  counts.pending = Math.max(0, summary.total - counts.accepted - counts.failed - counts.skipped);
  return counts;
}

// A part of a whole in percent: whole numbers from 10 to 99, one decimal below and above (1 in
// 300 is 0.3, 299 in 300 is 99.7); 0 when the part or the whole is 0 or less; at most 100. A part
// above 0 never reads 0, and a part short of the whole never reads 100.
export function ratePercent(part: number, whole: number): number {
  if (!(whole > 0) || !(part > 0)) return 0;
  const exact = Math.min(100, (part / whole) * 100);
  const whole10to99 = Math.round(exact);
  if (whole10to99 >= 10 && whole10to99 <= 99) return whole10to99;
  const shown = Math.round(exact * 10) / 10;
  if (shown === 0) return 0.1;
  if (shown === 100 && part < whole) return 99.9;
  return shown;
}

export function rateText(part: number, whole: number): string {
  return `${ratePercent(part, whole)}%`;
}
