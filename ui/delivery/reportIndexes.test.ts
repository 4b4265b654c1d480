import { describe, expect, it } from 'vitest';
import { DeliveryTracker } from './deliveryTracker';
import { summarizeDeliveries } from './deliverySummary';
import { positionOf, summaryOf } from './reportIndexes';

function contacts(count: number) {
  return Array.from({ length: count }, (_, index) => ({ id: `c${index}`, email: `r${index}@example.com`, firstName: 'Ann', lastName: 'Lee' }));
}

describe('lookups of a list the tracker made from an earlier one', () => {
  it('carry over while records change in place, and answer as if built anew', () => {
    const tracker = new DeliveryTracker();
    const created = tracker.createRecords('campaign-1', contacts(40));
    const first = tracker.getByCampaign('campaign-1');
    expect(positionOf(first, created[30].id)).toBe(30);
    expect(summaryOf(first)).toEqual(summarizeDeliveries(first));

    tracker.markSending(created[3].id);
    tracker.markSent(created[3].id);
    tracker.markFailed(created[7].id, { type: 'recipient', message: '550' });
    const second = tracker.getByCampaign('campaign-1');
    expect(second).not.toBe(first);
    expect(positionOf(second, created[7].id)).toBe(7);
    expect(positionOf(second, created[39].id)).toBe(39);
    expect(summaryOf(second)).toEqual(summarizeDeliveries(second));
    expect(summaryOf(second)).toMatchObject({ sent: 1, failed: 1, total: 40 });

    // A record added at the end: the lookups are built again and still answer right.
    tracker.createRecord({ campaignId: 'campaign-1', contact: { id: 'c40', email: 'r40@example.com', firstName: 'Bo', lastName: 'Li' } });
    const third = tracker.getByCampaign('campaign-1');
    expect(third).toHaveLength(41);
    expect(positionOf(third, third[40].id)).toBe(40);
    expect(summaryOf(third)).toEqual(summarizeDeliveries(third));
  });
});
