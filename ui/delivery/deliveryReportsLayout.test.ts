import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { deliveryReportsStorage } from '../platform/storage';
import { databaseEntries, freshStorage } from '../testing/storage';
import { MAILBOX_EVENT_IDS_PART, deliveryReportsLayout } from './deliveryReportsLayout';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY } from './deliveryTypes';
import { at, bounceEvent, providerA, record } from '../testing/deliveryFixtures';

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at(0));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// A prepared campaign of `count` records in a tracker, as a run holds it.
function prepared(campaignId: string, count: number) {
  const tracker = new DeliveryTracker();
  const contacts = Array.from({ length: count }, (_, index) => ({ id: `${campaignId}-contact-${index}`, email: `${campaignId}.r${index}@example.com` }));
  const records = tracker.createRecords(campaignId, contacts, 3, providerA);
  return {
    send(store: ReturnType<typeof createDeliveryReportsStore>, from: number, to: number) {
      for (const entry of records.slice(from, to)) {
        tracker.markSending(entry.id, providerA);
        tracker.markSent(entry.id, providerA);
      }
      store.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId));
    },
  };
}

it('each save writes the heads and chunks that changed, the index only when the chunks change, and a reload reads it all', async () => {
  const store = createDeliveryReportsStore({ chunkSize: 5 });
  await store.persist.whenHydrated();
  const other = prepared('c0', 7);
  const campaign = prepared('c1', 40);
  other.send(store, 0, 0);
  campaign.send(store, 0, 0);
  await store.persist.flush();

  const commit = vi.spyOn(deliveryReportsStorage, 'commitParts');
  const written = async () => {
    await store.persist.flush();
    const batch = commit.mock.calls.at(-1)![1];
    return { head: batch.head === null ? null : JSON.parse(batch.head).parts, put: batch.put.map(([key]) => key), remove: batch.remove };
  };
  vi.setSystemTime(at(1));
  campaign.send(store, 6, 8);
  expect(await written()).toEqual({ head: null, put: [`${KEY}/c1`, `${KEY}/c1/1`], remove: [] });
  vi.setSystemTime(at(2));
  campaign.send(store, 37, 40);
  expect(await written()).toEqual({ head: null, put: [`${KEY}/c1`, `${KEY}/c1/7`], remove: [] });
  vi.setSystemTime(at(3));
  store.getState().reconcileBounce(bounceEvent({ eventId: 'bounce-6', recipientEmail: 'c1.r6@example.com' }));
  expect(await written()).toEqual({ head: null, put: [`${KEY}/c1`, `${KEY}/c1/1`, `${KEY}/${MAILBOX_EVENT_IDS_PART}`], remove: [] });
  vi.setSystemTime(at(4));
  other.send(store, 0, 1);
  expect(await written()).toEqual({ head: null, put: [`${KEY}/c0`, `${KEY}/c0/0`], remove: [] });

  // A record past the last full chunk starts a chunk: the index lists it.
  vi.setSystemTime(at(5));
  store.getState().updateRecord('c1', record('c1', 'late@example.com'));
  const grown = await written();
  expect(grown.put).toEqual([`${KEY}/c1`, `${KEY}/c1/8`]);
  expect(grown.head).toContain(`${KEY}/c1/8`);
  vi.setSystemTime(at(6));
  const third = store.getState().reports.c1.records[2];
  store.getState().updateRecord('c1', { ...third, status: 'failed', attempts: 1 });
  expect(await written()).toEqual({ head: null, put: [`${KEY}/c1`, `${KEY}/c1/0`], remove: [] });

  const entries = await databaseEntries();
  expect(JSON.parse(entries.get(`${KEY}/c1/7`) as string)).toEqual(store.getState().reports.c1.records.slice(35, 40));
  const reloaded = createDeliveryReportsStore({ chunkSize: 5 });
  await reloaded.persist.whenHydrated();
  await reloaded.getState().loadAllReports();
  expect(reloaded.getState().reports).toEqual(store.getState().reports);
  expect(reloaded.getState().reports.c1.records.map((entry) => entry.status).filter((status) => status !== 'queued')).toEqual(['failed', 'bounced', 'sent', 'sent', 'sent', 'sent']);
  expect(reloaded.getState().processedMailboxEventIds).toEqual(['bounce-6']);
});

it('writes a chunk as the very text JSON.stringify gives, also after its records changed', () => {
  const { tracker, records } = (() => {
    const tracker = new DeliveryTracker();
    const contacts = Array.from({ length: 3 }, (_, index) => ({ id: `k${index}`, email: `Text.r${index}@example.com`, firstName: 'Zoë "Z"' }));
    return { tracker, records: tracker.createRecords('c1', contacts, 3, providerA) };
  })();
  const text = deliveryReportsLayout().partText!;
  const chunk = () => [...tracker.getByCampaign('c1')];
  expect(text(chunk())).toBe(JSON.stringify(chunk()));
  tracker.markSending(records[1].id, providerA);
  tracker.markAttemptFailed(records[1].id, { type: 'network', message: 'Reset \u2028 by peer' });
  expect(text(chunk())).toBe(JSON.stringify(chunk()));
  // Records that are not sealed (a caller's copy), and a hole, are written as JSON.stringify writes them.
  const loose = [{ ...records[0], status: 'sent' }, undefined, records[2]];
  expect(text(loose)).toBe(JSON.stringify(loose));
  const head = { campaignId: 'c1', summary: { total: 3 } };
  expect(text(head)).toBe(JSON.stringify(head));
});
