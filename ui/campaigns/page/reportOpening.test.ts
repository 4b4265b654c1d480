import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { freshStorage } from '../../testing/storage';
import { createDeliveryReportsStore } from '../../delivery/deliveryReportsStore';
import { DeliveryTracker } from '../../delivery/deliveryTracker';
import { providerA } from '../../testing/deliveryFixtures';
import type { DeliveryReportsState } from '../../delivery/deliveryReportsStore';
import { FIRST_RECORDS, readReportForDialog } from './reportOpening';

const stores: Array<ReturnType<typeof createDeliveryReportsStore>> = [];
function newStore() {
  const store = createDeliveryReportsStore({ chunkSize: 25 });
  stores.push(store);
  return store;
}

// A stored report of `count` records, all sent, read back by a store started afresh.
async function storedReport(campaignId: string, count: number) {
  const first = newStore();
  await first.persist.whenHydrated();
  const tracker = new DeliveryTracker();
  const audience = Array.from({ length: count }, (_, index) => ({ id: `contact-${index}`, email: `r${index}@example.com`, firstName: `R${index}`, lastName: '' }));
  for (const entry of tracker.createRecords(campaignId, audience, 3, providerA)) {
    tracker.markSending(entry.id, providerA);
    tracker.markSent(entry.id, providerA);
  }
  first.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId));
  await first.persist.flush();
  const later = newStore();
  await later.persist.whenHydrated();
  return later;
}

beforeEach(() => freshStorage());
afterEach(async () => {
  await Promise.allSettled(stores.splice(0).map((store) => store.persist.flush()));
});

describe('opening a stored report for its dialog', () => {
  it('shows the first records and waits for them to be painted before the whole report is read', async () => {
    const store = await storedReport('c-large', 300);
    const steps: string[] = [];
    const reads = (): Pick<DeliveryReportsState, 'reports' | 'views' | 'readFirstRecords' | 'readView'> => {
      const state = store.getState();
      return {
        reports: state.reports,
        views: state.views,
        readFirstRecords: (id, count) => {
          steps.push(`first ${count}`);
          return state.readFirstRecords(id, count);
        },
        readView: (id) => {
          steps.push('whole');
          return state.readView(id);
        },
      };
    };
    let painted: () => void = () => undefined;
    const opening = readReportForDialog(
      reads,
      'c-large',
      (records) => steps.push(`shown ${records.length}, loaded ${Object.hasOwn(store.getState().reports, 'c-large')}`),
      () => new Promise<void>((resolve) => (painted = resolve)),
    );
    await expect.poll(() => steps.length).toBe(2);
    await new Promise((resolve) => setTimeout(resolve, 50));
    // Until the first records are painted, the rest of the report is not read.
    expect(steps).toEqual([`first ${FIRST_RECORDS}`, `shown ${FIRST_RECORDS}, loaded false`]);
    painted();
    const report = await opening;
    expect(steps.at(-1)).toBe('whole');
    expect(report?.records).toHaveLength(300);
  });

  it('reads a report already loaded at once, with no first records', async () => {
    const store = await storedReport('c-small', 30);
    await store.getState().loadReport('c-small');
    const shown: number[] = [];
    const report = await readReportForDialog(store.getState, 'c-small', (records) => shown.push(records.length), () => new Promise(() => undefined));
    expect(shown).toEqual([]);
    expect(report?.records).toHaveLength(30);
  });
});
