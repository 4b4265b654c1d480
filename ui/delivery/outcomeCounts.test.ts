import { describe, expect, it } from 'vitest';
import { summarizeDeliveries } from './deliverySummary';
import type { DeliveryStatus } from './deliveryTypes';
import { countOutcomes, outcomesOfSummary, ratePercent, rateText } from './outcomeCounts';

describe('outcome counts', () => {
  const statuses: DeliveryStatus[] = ['sent', 'sent', 'delivered', 'replied', 'bounced', 'failed', 'skipped', 'cancelled', 'queued', 'sending'];
  const records = statuses.map((status) => ({ status }));

  it('one definition, from records or from their summary', () => {
    const expected = { recipients: 10, attempted: 6, accepted: 5, failed: 1, bounced: 1, replied: 1, delivered: 2, skipped: 2, pending: 2 };
    expect(countOutcomes(records)).toEqual(expected);
    expect(outcomesOfSummary(summarizeDeliveries(records))).toEqual(expected);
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
