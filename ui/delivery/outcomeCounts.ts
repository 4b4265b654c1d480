// One definition of a campaign's outcome counts, for every view that shows them (the card, the
// details, the delivery report, the analytics panel and page, the sender health):
// - accepted: the provider took the message: "sent", "delivered", "replied", and "bounced" (a bounce
//   arrives after the provider accepted the message);
// - failed: the provider never accepted it ("failed"), except the sends in doubt;
// - unconfirmed: in doubt: the message was handed over and the server's answer never came, so it
//   may have been delivered (a "failed" record whose last error is "unconfirmed"); neither
//   accepted nor failed, and shown as "May have been delivered";
// - bounced, replied, delivered: parts of accepted ("delivered" counts replied messages as well);
// - skipped: left out on purpose ("skipped", "cancelled");
// - pending: not processed yet ("queued", "preparing", "sending"); a pending recipient is not an
//   attempt, whatever its attempt counter says;
// - attempted: accepted + failed + unconfirmed, the recipients a send was made for.
//
// A record's status alone cannot tell a send in doubt from a failed one: `outcomeClass` of a
// status says "failed" for both, `recordOutcome` of a record tells them apart. A summary holds
// counts by status only, so its outcomes need the number in doubt kept beside it.

import type { DeliveryStatus, DeliverySummary } from './deliveryTypes';

export type OutcomeClass = 'accepted' | 'failed' | 'unconfirmed' | 'skipped' | 'pending';

// What the outcome of a record depends on.
export interface OutcomeRecord {
  readonly status: DeliveryStatus | string;
  readonly lastError?: { readonly type: string } | null;
}

export interface OutcomeCounts {
  recipients: number;
  attempted: number;
  accepted: number;
  failed: number;
  unconfirmed: number;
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

// An unknown status is treated as not yet processed. A status is never "unconfirmed" by itself.
export function outcomeClass(status: DeliveryStatus | string): OutcomeClass {
  return Object.hasOwn(CLASSES, status) ? CLASSES[status as DeliveryStatus] : 'pending';
}

// The send was handed over and never confirmed: the message may have been delivered.
export function isInDoubt(record: OutcomeRecord): boolean {
  return record.status === 'failed' && record.lastError?.type === 'unconfirmed';
}

export function recordOutcome(record: OutcomeRecord): OutcomeClass {
  return isInDoubt(record) ? 'unconfirmed' : outcomeClass(record.status);
}

export function isAccepted(status: DeliveryStatus | string): boolean {
  return outcomeClass(status) === 'accepted';
}

export function isAttempted(status: DeliveryStatus | string): boolean {
  const kind = outcomeClass(status);
  return kind === 'accepted' || kind === 'failed';
}

// The counts of a number of records of each status, `unconfirmed` of the "failed" ones in doubt.
function fromStatusCounts(count: (status: DeliveryStatus) => number, recipients: number, unconfirmed: number): OutcomeCounts {
  const accepted = count('sent') + count('delivered') + count('replied') + count('bounced');
  const inDoubt = Math.min(Math.max(0, unconfirmed), count('failed'));
  const failed = count('failed') - inDoubt;
  return {
    recipients,
    attempted: accepted + failed + inDoubt,
    accepted,
    failed,
    unconfirmed: inDoubt,
    bounced: count('bounced'),
    replied: count('replied'),
    delivered: count('delivered') + count('replied'),
    skipped: count('skipped') + count('cancelled'),
    pending: count('queued') + count('preparing') + count('sending'),
  };
}

// Outcome counts gathered a record at a time; tallies of parts add up to the tally of the whole.
export class OutcomeTally {
  private readonly byStatus = new Map<string, number>();
  recipients = 0;
  private unconfirmed = 0;

  add(record: OutcomeRecord): void {
    this.recipients += 1;
    this.byStatus.set(record.status, (this.byStatus.get(record.status) ?? 0) + 1);
    if (isInDoubt(record)) this.unconfirmed += 1;
  }

  addTally(other: OutcomeTally): void {
    this.recipients += other.recipients;
    this.unconfirmed += other.unconfirmed;
    for (const [status, count] of other.byStatus) this.byStatus.set(status, (this.byStatus.get(status) ?? 0) + count);
  }

  counts(): OutcomeCounts {
    const counts = fromStatusCounts((status) => this.byStatus.get(status) ?? 0, this.recipients, this.unconfirmed);
    // Records of an unknown status are pending.
    counts.pending = this.recipients - counts.attempted - counts.skipped;
    return counts;
  }
}

export function countOutcomes(records: Iterable<OutcomeRecord>): OutcomeCounts {
  const tally = new OutcomeTally();
  for (const record of records) tally.add(record);
  return tally.counts();
}

// The outcomes of the records a summary counts, of which `unconfirmed` are in doubt (none when
// that is not known).
export function outcomesOfSummary(summary: DeliverySummary, unconfirmed: number | null): OutcomeCounts {
  const counts = fromStatusCounts((status) => summary[status], summary.total, unconfirmed ?? 0);
  counts.pending = Math.max(0, summary.total - counts.attempted - counts.skipped);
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
