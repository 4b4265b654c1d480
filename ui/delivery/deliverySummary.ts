// The per-campaign count of records by status, with processed, remaining and progress.

import type { DeliveryStatus, DeliverySummary } from './deliveryTypes';

export function emptySummary(): DeliverySummary {
  return {
    total: 0,
    queued: 0,
    preparing: 0,
    sending: 0,
    sent: 0,
    delivered: 0,
    failed: 0,
    bounced: 0,
    replied: 0,
    skipped: 0,
    cancelled: 0,
    processed: 0,
    remaining: 0,
    progress: 0,
  };
}

type StatusCount = Exclude<keyof DeliverySummary, 'total' | 'processed' | 'remaining' | 'progress'>;

const COUNTED: ReadonlySet<string> = new Set<DeliveryStatus>([
  'queued', 'preparing', 'sending', 'sent', 'delivered', 'failed', 'bounced', 'replied', 'skipped', 'cancelled',
]);

// Fills processed, remaining and progress from the counts.
function completeCounts(summary: DeliverySummary): DeliverySummary {
  summary.processed = summary.sent + summary.delivered + summary.failed + summary.bounced + summary.replied + summary.skipped + summary.cancelled;
  summary.remaining = Math.max(0, summary.total - summary.processed);
  // Halves round up: 1 of 8 is 12.5, shown as 13.
  summary.progress = summary.total === 0 ? 0 : Math.round((summary.processed * 100) / summary.total);
  return summary;
}

export function summarizeDeliveries(records: Iterable<{ readonly status: DeliveryStatus }>): DeliverySummary {
  const summary = emptySummary();
  for (const record of records) {
    summary.total += 1;
    if (COUNTED.has(record.status)) summary[record.status as StatusCount] += 1;
  }
  return completeCounts(summary);
}

// Counts of records by status kept up to date one change at a time.
export class StatusCounts {
  private readonly counts = new Map<string, number>();
  private total = 0;

  change(from: DeliveryStatus | null, to: DeliveryStatus | null): void {
    if (from !== null) {
      this.total -= 1;
      this.counts.set(from, (this.counts.get(from) ?? 0) - 1);
    }
    if (to !== null) {
      this.total += 1;
      this.counts.set(to, (this.counts.get(to) ?? 0) + 1);
    }
  }

  summary(): DeliverySummary {
    const summary = emptySummary();
    summary.total = this.total;
    for (const [status, count] of this.counts) if (COUNTED.has(status)) summary[status as StatusCount] = count;
    return completeCounts(summary);
  }
}

const SUMMARY_FIELDS: readonly (keyof DeliverySummary)[] = Object.keys(emptySummary()) as (keyof DeliverySummary)[];

export function isDeliverySummary(value: unknown): value is DeliverySummary {
  if (value === null || typeof value !== 'object') return false;
  const summary = value as Record<string, unknown>;
  return SUMMARY_FIELDS.every((field) => typeof summary[field] === 'number' && Number.isFinite(summary[field]));
}

export function sameSummary(a: DeliverySummary, b: DeliverySummary): boolean {
  return SUMMARY_FIELDS.every((field) => a[field] === b[field]);
}

export function copySummary(summary: DeliverySummary): DeliverySummary {
  const copy = emptySummary();
  for (const field of SUMMARY_FIELDS) copy[field] = summary[field];
  return copy;
}
