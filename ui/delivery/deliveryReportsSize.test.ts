import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createIndexedDbStorage, deliveryReportsStorage, useStorageNoticeStore } from '../platform/storage';
import { isPackedText } from '../platform/storage/packedText';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../testing/storage';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY } from './deliveryTypes';
import { at, personalisedContact, personalisedContent, providerA } from '../testing/deliveryFixtures';

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at(0));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// A campaign of `count` recipients prepared as the orchestrator prepares it (each message rendered
// and stored on its record), with the first `sent` of them accepted.
function preparedCampaign(campaignId: string, count: number, sent: number) {
  const tracker = new DeliveryTracker();
  const records = tracker.createRecords(campaignId, Array.from({ length: count }, (_, index) => personalisedContact(index)), 3, providerA);
  records.forEach((record, index) => tracker.saveRenderedContent(record.id, personalisedContent(index)));
  const send = (from: number, to: number) => {
    for (const record of records.slice(from, to)) {
      tracker.markSending(record.id, providerA);
      tracker.markSent(record.id, providerA);
    }
  };
  send(0, sent);
  return { tracker, send };
}

// Bytes the web view keeps for the stored values under the report store's key: one byte per
// character of a text whose characters all fit in one byte, two otherwise.
function storedBytes(entries: Map<string, unknown>): number {
  let bytes = 0;
  for (const [key, value] of entries) {
    if (!key.startsWith(KEY) || typeof value !== 'string') continue;
    bytes += /[^\u0000-\u00ff]/.test(value) ? value.length * 2 : value.length;
  }
  return bytes;
}

it('a sent campaign of 10 KB personalised messages takes under 1 KB per recipient, and every record reads back byte for byte', async () => {
  const store = createDeliveryReportsStore();
  await store.persist.whenHydrated();
  const { tracker } = preparedCampaign('c1', 400, 400);
  const records = tracker.getByCampaign('c1');
  expect(records[7].renderedHtml.length).toBeGreaterThan(10_000);
  store.getState().saveReport('c1', records, tracker.getSummary('c1'));
  await store.persist.flush();

  const perRecipient = storedBytes(await databaseEntries()) / records.length;
  expect(perRecipient).toBeLessThan(1024);

  const reread = createDeliveryReportsStore();
  const report = await reread.getState().loadReport('c1');
  expect(report?.records.length).toBe(400);
  expect(report!.records.map((record) => JSON.stringify(record))).toEqual(records.map((record) => JSON.stringify(record)));
});

it('a save after a batch rewrites only the chunk whose records changed, and the report reads back with the batch', async () => {
  const store = createDeliveryReportsStore();
  await store.persist.whenHydrated();
  const campaign = preparedCampaign('c1', 100, 0);
  store.getState().saveReport('c1', campaign.tracker.getByCampaign('c1'), campaign.tracker.getSummary('c1'));
  await store.persist.flush();
  const before = await databaseEntries();
  expect(isPackedText(before.get(`${KEY}/c1/0`) as string)).toBe(true);

  vi.setSystemTime(at(5));
  campaign.send(30, 40);
  store.getState().saveReport('c1', campaign.tracker.getByCampaign('c1'), campaign.tracker.getSummary('c1'));
  await store.persist.flush();
  const after = await databaseEntries();
  const changed = [...after.keys()].filter((key) => after.get(key) !== before.get(key)).sort();
  expect(changed).toEqual([`${KEY}/c1`, `${KEY}/c1/1`]);

  const report = await createDeliveryReportsStore().getState().loadReport('c1');
  expect(report!.records.map((record) => JSON.stringify(record))).toEqual(campaign.tracker.getByCampaign('c1').map((record) => JSON.stringify(record)));
  expect(report!.summary.sent).toBe(10);
});

it('a report stored with its chunks as plain JSON texts, as earlier versions stored them, still loads and is packed when saved again', async () => {
  const plainStorage = createIndexedDbStorage({
    ownKey: KEY,
    legacy: 'move',
    texts: { open: 'open failed', read: 'read failed', write: 'write failed', remove: 'remove failed' },
  });
  const earlier = createDeliveryReportsStore({ storage: plainStorage });
  await earlier.persist.whenHydrated();
  const campaign = preparedCampaign('c1', 60, 20);
  const records = campaign.tracker.getByCampaign('c1');
  earlier.getState().saveReport('c1', records, campaign.tracker.getSummary('c1'));
  await earlier.persist.flush();
  const stored = await databaseEntries();
  expect((stored.get(`${KEY}/c1/0`) as string).startsWith('[{"id":')).toBe(true);

  const store = createDeliveryReportsStore({ storage: deliveryReportsStorage });
  const report = await store.getState().loadReport('c1');
  expect(report!.records.map((record) => JSON.stringify(record))).toEqual(records.map((record) => JSON.stringify(record)));

  vi.setSystemTime(at(5));
  campaign.send(20, 30);
  store.getState().saveReport('c1', campaign.tracker.getByCampaign('c1'), campaign.tracker.getSummary('c1'));
  await store.persist.flush();
  const after = await databaseEntries();
  expect(isPackedText(after.get(`${KEY}/c1/0`) as string)).toBe(true);
  const again = await createDeliveryReportsStore().getState().loadReport('c1');
  expect(again!.records.map((record) => JSON.stringify(record))).toEqual(campaign.tracker.getByCampaign('c1').map((record) => JSON.stringify(record)));
});

it('a packed chunk whose bytes are damaged is set aside as it was stored, and the other records load', async () => {
  const store = createDeliveryReportsStore();
  await store.persist.whenHydrated();
  const campaign = preparedCampaign('c1', 50, 50);
  store.getState().saveReport('c1', campaign.tracker.getByCampaign('c1'), campaign.tracker.getSummary('c1'));
  await store.persist.flush();
  const packed = (await databaseEntries()).get(`${KEY}/c1/1`) as string;
  const damaged = packed.slice(0, 200) + '\u00ff\u00fe\u00fd' + packed.slice(203);
  await putDatabaseEntry(`${KEY}/c1/1`, damaged);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);

  const reread = createDeliveryReportsStore();
  const report = await reread.getState().loadReport('c1');
  expect(report!.records.map((record) => record.id)).toEqual(campaign.tracker.getByCampaign('c1').slice(0, 25).map((record) => record.id));
  expect(useStorageNoticeStore.getState().notices.some((notice) => notice.storeKey === KEY)).toBe(true);
  await reread.persist.flush();
  const entries = await databaseEntries();
  const aside = [...entries.entries()].filter(([key]) => key.startsWith(`${KEY}/c1/1:kept-aside`) || key.includes('kept-aside'));
  expect(aside.map(([, value]) => value)).toContain(damaged);
});
