import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { summarizeDeliveries } from './deliverySummary';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY } from './deliveryTypes';
import { isPackedText } from '../platform/storage/packedText';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../testing/storage';
import { deliveryExportFile, deliveryReportJson, type RecordChunks } from './reportExports';
import { campaign, record } from '../testing/campaignReports';

type Store = ReturnType<typeof createDeliveryReportsStore>;
const stores: Store[] = [];
const now = new Date('2025-03-01T10:05:09.123Z');

beforeEach(() => freshStorage());
afterEach(async () => {
  await Promise.allSettled(stores.splice(0).map((store) => store.persist.flush()));
});

async function newStore(): Promise<Store> {
  const store = createDeliveryReportsStore({ chunkSize: 25 });
  stores.push(store);
  await store.persist.whenHydrated();
  return store;
}

function textOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

// 110 records of personalised content (the chunks are stored packed), with awkward values.
function records(campaignId: string) {
  return Array.from({ length: 110 }, (_, index) =>
    record(campaignId, `p${index}@x.io`, {
      recipientName: index === 3 ? 'Lee, "Ann"\nline' : `P${index}`,
      status: index % 7 === 0 ? 'failed' : 'sent',
      renderedSubject: `Hello P${index} — ü`,
      renderedHtml: `<p>Dear P${index},</p>${'<p>The same paragraph for everyone.</p>'.repeat(40)}<p>${index}</p>`,
      renderedPlainText: `Dear P${index}\n${'The same paragraph for everyone.\n'.repeat(40)}`,
      renderedPdfHtml: `<html>${index}</html>`,
      renderedPdfEmailMessage: `Attached, P${index}.`,
    }),
  );
}

async function storedReport(): Promise<void> {
  const first = await newStore();
  const given = records('c1');
  first.getState().saveReport('c1', given, summarizeDeliveries(given));
  await first.persist.flush();
  expect(isPackedText((await databaseEntries()).get(`${KEY}/c1/1`) as string)).toBe(true);
}

const chunksOf =
  (store: Store): RecordChunks =>
  (visit) =>
    store.getState().forEachRecordChunk('c1', visit);

describe('the JSON export of a stored report, written chunk by chunk from storage', () => {
  it.each([
    ['never read', async () => undefined],
    ['read for a view', async (store: Store) => (store.getState().holdView('c1'), await store.getState().readView('c1'))],
    ['loaded whole', async (store: Store) => await store.getState().loadReport('c1')],
  ])('of a packed report %s is byte for byte the export of the whole loaded report', async (state, before) => {
    await storedReport();
    // What the export wrote when the dialog loaded the whole report.
    const loaded = await (await newStore()).getState().loadReport('c1');
    const expected = deliveryReportJson(campaign({ id: 'c1' }), loaded!, now);
    expect(expected).toContain('The same paragraph for everyone.');

    const store = await newStore();
    const shown = await before(store);
    const head = store.getState().summaries.c1;
    const report = shown ?? { campaignId: 'c1', records: [], summary: head.summary, savedAt: head.savedAt };
    const file = await deliveryExportFile('json', campaign({ id: 'c1' }), report, now, chunksOf(store));
    expect(await textOf(file.blob)).toBe(expected);
    // Nothing of it is kept for the export.
    expect(Object.hasOwn(store.getState().reports, 'c1')).toBe(state === 'loaded whole');
    expect(Object.hasOwn(store.getState().views, 'c1')).toBe(state === 'read for a view');
  });

  it.each([
    ['is not JSON', 'not json'],
    ['is not a list of records', '{"a":1}'],
    ['holds a record of the wrong shape', '[{"id":3}]'],
  ])('fails with a clear message when a stored chunk %s, instead of leaving records out', async (_, damaged) => {
    await storedReport();
    await putDatabaseEntry(`${KEY}/c1/2`, damaged);
    const store = await newStore();
    const head = store.getState().summaries.c1;
    const report = { campaignId: 'c1', records: [], summary: head.summary, savedAt: head.savedAt };
    await expect(deliveryExportFile('json', campaign({ id: 'c1' }), report, now, chunksOf(store))).rejects.toThrow(
      'Velmora could not read every stored delivery record of this campaign, so the report was not created.',
    );
  });
});
