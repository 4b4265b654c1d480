import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { freshStorage, putDatabaseEntry } from '../testing/storage';
import { isPackedText } from '../platform/storage/packedText';
import { databaseEntries } from '../testing/storage';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY, type DeliveryRecord } from './deliveryTypes';
import { LIGHT_RECORD_SAVE_MESSAGE } from './lightRecords';
import { personalisedContact, personalisedContent, providerA } from '../testing/deliveryFixtures';

type Store = ReturnType<typeof createDeliveryReportsStore>;
const stores: Store[] = [];
function newStore(): Store {
  const store = createDeliveryReportsStore({ chunkSize: 25 });
  stores.push(store);
  return store;
}

beforeEach(() => freshStorage());
afterEach(async () => {
  await Promise.allSettled(stores.splice(0).map((store) => store.persist.flush()));
});

const CONTENT = ['renderedHtml', 'renderedPlainText', 'renderedPdfHtml', 'renderedPdfEmailMessage'] as const;

// A sent campaign of `count` personalised ~10 KB messages, stored (packed) by one store; a store
// started afresh over it, and the records as the first one kept them.
async function storedCampaign(campaignId: string, count: number, more: string[] = []) {
  const first = newStore();
  await first.persist.whenHydrated();
  for (const id of [campaignId, ...more]) {
    const tracker = new DeliveryTracker();
    const records = tracker.createRecords(id, Array.from({ length: count }, (_, index) => personalisedContact(index)), 3, providerA);
    records.forEach((record, index) => {
      tracker.saveRenderedContent(record.id, { ...personalisedContent(index), pdfHtml: `<html>${index}</html>`, pdfEmailMessage: `See ${index}` });
      tracker.markSending(record.id, providerA);
      tracker.markSent(record.id, providerA);
    });
    first.getState().saveReport(id, tracker.getByCampaign(id), tracker.getSummary(id));
  }
  await first.persist.flush();
  const whole = first.getState().reports[campaignId].records;
  const store = newStore();
  await store.persist.whenHydrated();
  return { store, whole };
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// The record's fields (its own string keys), the content emptied.
function withoutContent(record: DeliveryRecord): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).map(([field, value]) => [field, (CONTENT as readonly string[]).includes(field) ? '' : value]));
}

function heldContent(store: Store): number {
  const { reports, views } = store.getState();
  let characters = 0;
  for (const report of [...Object.values(reports), ...Object.values(views)]) {
    for (const record of report.records) for (const field of CONTENT) characters += record[field].length;
  }
  return characters;
}

describe('a report read for its views', () => {
  it('holds no message content while open and nothing once closed; its chunks are read from storage each time', async () => {
    const { store, whole } = await storedCampaign('c1', 300);
    expect(whole[0].renderedHtml.length).toBeGreaterThan(5000);
    expect(isPackedText((await databaseEntries()).get(`${KEY}/c1/0`) as string)).toBe(true);

    // Opened as the report dialog opens it: the first records, then the rest.
    const release = store.getState().holdView('c1');
    const first = await store.getState().readFirstRecords('c1', 50);
    expect(first).toHaveLength(50);
    expect(heldContent(store)).toBe(0);
    expect(first.map(withoutContent)).toEqual(whole.slice(0, 50).map(withoutContent));
    const report = await store.getState().readView('c1');
    expect(report?.records).toHaveLength(300);
    expect(report?.summary).toEqual(store.getState().summaries.c1.summary);
    expect(report?.records.map(withoutContent)).toEqual(whole.map(withoutContent));
    expect(report?.records[7].renderedSubject).toBe(whole[7].renderedSubject);
    expect(store.getState().views.c1).toBe(report);
    expect(Object.hasOwn(store.getState().reports, 'c1')).toBe(false);
    expect(heldContent(store)).toBe(0);
    // A second view of the same report shares the copy.
    const again = store.getState().holdView('c1');
    expect(await store.getState().readView('c1')).toBe(report);

    release();
    await nextTask();
    expect(store.getState().views.c1).toBe(report);
    again();
    await nextTask();
    expect(Object.hasOwn(store.getState().views, 'c1')).toBe(false);
    expect(Object.hasOwn(store.getState().reports, 'c1')).toBe(false);

    // Nothing read for the view stayed behind: a whole read afterwards reads storage, and finds
    // what is there now.
    const changed = whole.slice(0, 25).map((record, index) => (index === 3 ? { ...record, renderedHtml: '<p>changed</p>' } : record));
    await putDatabaseEntry(`${KEY}/c1/0`, JSON.stringify(changed));
    const loaded = await store.getState().loadReport('c1');
    expect(loaded?.records[3].renderedHtml).toBe('<p>changed</p>');
    expect(loaded?.records[299].renderedHtml).toBe(whole[299].renderedHtml);
  });

  it('is replaced by the whole report once that is loaded, during or after the reading', async () => {
    const { store, whole } = await storedCampaign('c1', 200);
    const release = store.getState().holdView('c1');
    const viewing = store.getState().readView('c1');
    const loaded = await store.getState().loadReport('c1');
    await viewing;
    expect(Object.hasOwn(store.getState().views, 'c1')).toBe(false);
    expect(await store.getState().readView('c1')).toBe(loaded);
    expect(loaded?.records.map((record) => record.renderedHtml)).toEqual(whole.map((record) => record.renderedHtml));
    release();

    const { store: other } = await storedCampaign('c2', 100);
    const hold = other.getState().holdView('c2');
    const light = await other.getState().readView('c2');
    expect(other.getState().views.c2).toBe(light);
    const full = await other.getState().loadReport('c2');
    expect(Object.hasOwn(other.getState().views, 'c2')).toBe(false);
    expect(await other.getState().readView('c2')).toBe(full);
    hold();
  });

  it('is dropped with its report when the report is deleted or replaced by a fresh run', async () => {
    const { store, whole } = await storedCampaign('c1', 60, ['c2']);
    const release = store.getState().holdAllViews();
    await expect.poll(() => Object.keys(store.getState().views).sort()).toEqual(['c1', 'c2']);
    expect(heldContent(store)).toBe(0);
    store.getState().deleteReport('c1');
    expect(Object.hasOwn(store.getState().views, 'c1')).toBe(false);
    store.getState().saveReport('c2', whole.slice(0, 10), store.getState().summaries.c2.summary);
    expect(Object.hasOwn(store.getState().views, 'c2')).toBe(false);
    expect(await store.getState().readView('c2')).toBe(store.getState().reports.c2);
    release();
  });

  it('every view of every report let go leaves no copy', async () => {
    const { store } = await storedCampaign('c1', 60, ['c2', 'c3']);
    const all = store.getState().holdAllViews();
    const one = store.getState().holdView('c2');
    await expect.poll(() => Object.keys(store.getState().views).length).toBe(3);
    all();
    await nextTask();
    expect(Object.keys(store.getState().views)).toEqual(['c2']);
    one();
    await nextTask();
    expect(store.getState().views).toEqual({});
    expect(store.getState().reports).toEqual({});
  });

  it('a view closed while its report is read keeps nothing of it', async () => {
    const { store } = await storedCampaign('c1', 400);
    const release = store.getState().holdView('c1');
    const viewing = store.getState().readView('c1');
    release();
    expect(await viewing).toBeUndefined();
    await nextTask();
    expect(store.getState().views).toEqual({});
  });

  it('a light record never reaches a save', async () => {
    const { store, whole } = await storedCampaign('c1', 60);
    const release = store.getState().holdView('c1');
    const light = (await store.getState().readView('c1'))!.records;
    const before = store.getState().summaries.c1;
    const tries: Array<[string, () => void]> = [
      ['the light list saved', () => store.getState().saveReport('c1', light, before.summary)],
      ['a changed copy of a light record among whole ones', () => store.getState().saveReport('c1', [...whole.slice(0, 59), { ...light[59], status: 'failed' }], before.summary)],
      ['a light record put back', () => store.getState().updateRecord('c1', light[4])],
      ['a changed copy of one put back', () => store.getState().updateRecord('c1', { ...light[4], attempts: 2 })],
    ];
    for (const [, attempt] of tries) expect(attempt).toThrow(LIGHT_RECORD_SAVE_MESSAGE);
    expect(store.getState().summaries.c1).toBe(before);
    release();
    await store.persist.flush();

    const later = newStore();
    await later.persist.whenHydrated();
    const stored = await later.getState().loadReport('c1');
    expect(stored?.records.map((record) => record.renderedHtml)).toEqual(whole.map((record) => record.renderedHtml));
  });
});
