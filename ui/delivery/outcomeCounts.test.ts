import { describe, expect, it } from 'vitest';
import { summarizeDeliveries } from './deliverySummary';
import type { DeliveryStatus } from './deliveryTypes';
import { countOutcomes, outcomesOfSummary, ratePercent, rateText } from './outcomeCounts';

describe('outcome counts', () => {
  const statuses: DeliveryStatus[] = ['sent', 'sent', 'delivered', 'replied', 'bounced', 'failed', 'skipped', 'cancelled', 'queued', 'sending'];
  const inDoubt = { status: 'failed' as const, lastError: { type: 'unconfirmed' } };
  const records = [...statuses.map((status) => ({ status })), inDoubt, inDoubt];

  it('one definition, from records or from their summary and its number in doubt', () => {
    const expected = { recipients: 12, attempted: 8, accepted: 5, failed: 1, unconfirmed: 2, bounced: 1, replied: 1, delivered: 2, skipped: 2, pending: 2 };
    expect(countOutcomes(records)).toEqual(expected);
    expect(outcomesOfSummary(summarizeDeliveries(records), 2)).toEqual(expected);
  });

  it('a send is in doubt only while its record is failed with an unconfirmed hand-over', () => {
    const outcomes = countOutcomes([
      inDoubt,
      { status: 'failed', lastError: { type: 'network' } },
      { status: 'failed', lastError: null },
      // Accepted on a later try: the error of the earlier one no longer counts.
      { status: 'sent', lastError: { type: 'unconfirmed' } },
      { status: 'skipped', lastError: { type: 'unconfirmed' } },
    ]);
    expect(outcomes).toMatchObject({ attempted: 4, accepted: 1, failed: 2, unconfirmed: 1, skipped: 1 });
  });

  it('a summary whose number in doubt is not known counts every failed record as failed', () => {
    expect(outcomesOfSummary(summarizeDeliveries(records), null)).toMatchObject({ failed: 3, unconfirmed: 0, attempted: 8 });
    // A number beyond the failed records cannot be right: never more in doubt than failed.
    expect(outcomesOfSummary(summarizeDeliveries(records), 9)).toMatchObject({ failed: 0, unconfirmed: 3, attempted: 8 });
  });

  it('a record of a status it does not know is pending', () => {
    expect(countOutcomes([{ status: 'archived' }, { status: 'sent' }])).toMatchObject({ recipients: 2, accepted: 1, pending: 1, attempted: 1 });
  });
});

describe('rates', () => {
  it.each([
    [1, 300, '0.3%'],
    [1, 5000, '0.1%'],
    [1, 100_000, '0.1%'],
    [142, 146, '97%'],
    [1, 8, '13%'],
    [3, 40, '7.5%'],
    [299, 300, '99.7%'],
    [9999, 10_000, '99.9%'],
    [5, 5, '100%'],
    [0, 5, '0%'],
    [3, 0, '0%'],
    [7, 5, '100%'],
  ])('%d of %d: %s', (part, whole, text) => {
    expect(rateText(part, whole)).toBe(text);
    expect(ratePercent(part, whole)).toBe(Number.parseFloat(text));
  });
});
