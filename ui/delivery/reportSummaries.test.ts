// The summary kept with each delivery report, and the reading of a report's records on demand.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deliveryReportsStorage } from '../platform/storage';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../testing/storage';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { summarizeDeliveries } from './deliverySummary';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY, type DeliveryRecord } from './deliveryTypes';
import { countOutcomes, outcomesOfSummary } from './outcomeCounts';
import { currentZone, sentDaysOf } from './reportSummaries';
import { sentTodayFromReports, sentTodayFromSummaries } from './sentTodayFromReports';
import { at, bounceEvent, providerA, providerB } from '../testing/deliveryFixtures';

const openStores: Array<ReturnType<typeof createDeliveryReportsStore>> = [];

function newStore() {
  const store = createDeliveryReportsStore({ chunkSize: 25 });
  openStores.push(store);
  return store;
}

type Store = ReturnType<typeof newStore>;

async function hydrated(): Promise<Store> {
  const store = newStore();
  await store.persist.whenHydrated();
  return store;
}

function audience(count: number) {
  return Array.from({ length: count }, (_, index) => ({ id: `contact-${index}`, email: `r${index}@example.com`, firstName: `R${index}`, lastName: '' }));
}

// A campaign of `count` records whose first `sent` were accepted, alternately by two senders.
function campaignRun(campaignId: string, count: number, sent: number) {
  const tracker = new DeliveryTracker();
  const records = tracker.createRecords(campaignId, audience(count), 3, providerA);
  records.slice(0, sent).forEach((entry, index) => {
    const provider = index % 2 ? providerB : providerA;
    tracker.markSending(entry.id, provider);
    tracker.markSent(entry.id, provider);
  });
  return {
    tracker,
    save: (store: Store) => store.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId)),
  };
}

async function storedHead(campaignId: string) {
  return JSON.parse((await databaseEntries()).get(`${KEY}/${campaignId}`) as string);
}

// Failed records whose hand-over the server never confirmed: they may have been delivered.
function inDoubt(records: readonly DeliveryRecord[]): number {
  return records.filter((entry) => entry.status === 'failed' && entry.lastError?.type === 'unconfirmed').length;
}

// The summary, sent days and number in doubt must be those of the records, in memory and as stored.
async function expectInStep(store: Store, campaignId: string) {
  const { records } = store.getState().reports[campaignId];
  const kept = store.getState().summaries[campaignId];
  expect(kept.summary).toEqual(summarizeDeliveries(records));
  expect(kept.sentDays).toEqual(sentDaysOf(records));
  expect(kept.unconfirmed).toBe(inDoubt(records));
  await store.persist.flush();
  const head = await storedHead(campaignId);
  expect(head.summary).toEqual(kept.summary);
  expect(head.sentDays).toEqual(kept.sentDays);
  expect(head.unconfirmed).toBe(kept.unconfirmed);
  expect(head.savedAt).toBe(store.getState().reports[campaignId].savedAt);
}

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at(60));
});
afterEach(async () => {
  await Promise.allSettled(openStores.splice(0).map((store) => store.persist.flush()));
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the summary kept with a report', () => {
  it('is in step with the records after a save, a record update and a mailbox event, and is stored with them', async () => {
    const store = await hydrated();
    const run = campaignRun('c1', 40, 30);
    run.save(store);
    await expectInStep(store, 'c1');
    expect(store.getState().summaries.c1.sentDays?.bySender).toEqual({
      [providerA.senderAccountId as string]: { [sentDaysKey()]: 15 },
      [providerB.senderAccountId as string]: { [sentDaysKey()]: 15 },
    });

    // A send after the batch, recorded at once.
    const next = run.tracker.getByCampaign('c1')[35];
    run.tracker.markSending(next.id, providerA);
    run.tracker.markSent(next.id, providerA);
    store.getState().updateRecord('c1', run.tracker.getByCampaign('c1')[35]);
    await expectInStep(store, 'c1');
    expect(store.getState().summaries.c1.summary.sent).toBe(31);

    // A bounce changes a status, not the day of the send.
    expect(store.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r3@example.com' })).matchedRecords).toBe(1);
    await expectInStep(store, 'c1');
    expect(store.getState().summaries.c1.summary.bounced).toBe(1);

    // The run's next save, from the tracker's own list.
    run.save(store);
    await expectInStep(store, 'c1');
  });

  it('stays in step, and stored, through batches saved from the tracker with accepted records put in one by one between them', async () => {
    const store = await hydrated();
    const tracker = new DeliveryTracker();
    const records = tracker.createRecords('c1', audience(60), 3, providerA);
    const save = () => store.getState().saveReport('c1', tracker.getByCampaign('c1'), tracker.getSummary('c1'));
    save();
    await store.persist.flush();
    // Batches of 7 (they straddle the chunks of 25): every third record fails and reaches the
    // report only with its batch's save; the others are put in as they are accepted.
    for (let start = 0; start < records.length; start += 7) {
      const batch = records.slice(start, start + 7);
      for (const entry of batch) tracker.markSending(entry.id, entry.id === batch[1]?.id ? providerB : providerA);
      batch.forEach((entry, index) => {
        if ((start + index) % 3 === 2) {
          tracker.markAttemptFailed(entry.id, { type: 'network', message: 'Connection reset.' });
          tracker.markFailed(entry.id, { type: 'network', message: 'Connection reset.' });
          return;
        }
        tracker.markSent(entry.id, index === 1 ? providerB : providerA);
        store.getState().updateRecord('c1', tracker.getById(entry.id)!);
        // Written meanwhile, as the store's writes go on during a batch.
        if (index === 3) void store.persist.flush();
      });
      save();
      await expectInStep(store, 'c1');
    }
    expect(store.getState().summaries.c1.summary.failed).toBe(20);
    const reread = newStore();
    expect(await reread.getState().loadReport('c1')).toEqual(store.getState().reports.c1);
  });

  it('counts the recipients in doubt through a run\'s saves, sends put in one by one and a deliberate retry, for the cards to show', async () => {
    const store = await hydrated();
    const tracker = new DeliveryTracker();
    const records = tracker.createRecords('c1', audience(60), 3, providerA);
    const save = () => store.getState().saveReport('c1', tracker.getByCampaign('c1'), tracker.getSummary('c1'));
    const dropped = { type: 'unconfirmed' as const, message: 'The connection closed before the server answered. The message may have been delivered.' };
    const refused = { type: 'recipient' as const, message: '550 5.1.1 User unknown' };
    save();
    // Batches of 7: every third record fails, alternately in doubt and refused.
    let expected = 0;
    for (let start = 0; start < records.length; start += 7) {
      const batch = records.slice(start, start + 7);
      for (const entry of batch) tracker.markSending(entry.id, providerA);
      batch.forEach((entry, index) => {
        const position = start + index;
        if (position % 3 === 2) {
          const failure = position % 2 === 0 ? dropped : refused;
          if (failure === dropped) expected += 1;
          tracker.markAttemptFailed(entry.id, failure);
          tracker.markFailed(entry.id, failure);
          return;
        }
        tracker.markSent(entry.id, providerA);
        store.getState().updateRecord('c1', tracker.getById(entry.id)!);
      });
      save();
      expect(store.getState().summaries.c1.unconfirmed).toBe(expected);
      await expectInStep(store, 'c1');
    }
    expect(expected).toBe(10);

    // A deliberate retry of one of them is accepted: one fewer in doubt.
    const retried = store.getState().reports.c1.records.find((entry) => entry.lastError?.type === 'unconfirmed')!;
    store.getState().updateRecord('c1', { ...retried, status: 'sent', sentAt: new Date().toISOString(), lastError: null });
    expect(store.getState().summaries.c1.unconfirmed).toBe(9);
    await expectInStep(store, 'c1');

    // The cards read the heads alone.
    const fresh = await hydrated();
    expect(fresh.getState().reports).toEqual({});
    expect(fresh.getState().summaries.c1.unconfirmed).toBe(9);
  });

  it('gives the cards, the checks and the sent-today repair the figures of the full report', async () => {
    const store = await hydrated();
    campaignRun('c1', 30, 12).save(store);
    campaignRun('c2', 8, 8).save(store);
    await store.persist.flush();
    const full = newStore();
    await full.persist.whenHydrated();
    await full.getState().loadAllReports();
    const fresh = await hydrated();
    expect(Object.keys(fresh.getState().reports)).toEqual([]);
    for (const id of ['c1', 'c2']) {
      const head = fresh.getState().summaries[id];
      expect(outcomesOfSummary(head.summary, head.unconfirmed)).toEqual(countOutcomes(full.getState().reports[id].records));
    }
    const now = at(120);
    const fromSummaries = sentTodayFromSummaries(fresh.getState().summaries, now);
    expect(fromSummaries.unknown).toEqual([]);
    expect(fromSummaries.counts).toEqual(sentTodayFromReports(full.getState().reports, now));
    expect(fromSummaries.counts.get(providerA.senderAccountId as string)).toBe(10);
  });
});

function sentDaysKey(): string {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
}

describe('reading a report on demand', () => {
  it('starts with the heads only, reads the records when asked and writes nothing back', async () => {
    const store = await hydrated();
    campaignRun('c1', 60, 20).save(store);
    await store.persist.flush();
    const stored = store.getState().reports.c1.records;

    const read = vi.spyOn(deliveryReportsStorage, 'readPartTexts');
    const commit = vi.spyOn(deliveryReportsStorage, 'commitParts');
    const fresh = await hydrated();
    expect(fresh.getState().reports).toEqual({});
    expect(fresh.getState().summaries.c1.summary).toMatchObject({ total: 60, sent: 20 });
    expect(read).not.toHaveBeenCalled();

    const report = await fresh.getState().loadReport('c1');
    expect(read).toHaveBeenCalled();
    expect(report?.records).toEqual(stored);
    expect(fresh.getState().reports.c1.summary).toEqual(store.getState().reports.c1.summary);
    await fresh.persist.flush();
    expect(commit.mock.calls.map(([, batch]) => [batch.head, batch.put.map(([key]) => key), batch.remove])).toEqual([]);

    // Later changes of the loaded report write only what changed.
    const record = fresh.getState().reports.c1.records[30];
    fresh.getState().updateRecord('c1', { ...record, status: 'sent', sentAt: new Date().toISOString(), senderAccountId: providerA.senderAccountId });
    await fresh.persist.flush();
    const written = commit.mock.calls.flatMap(([, batch]) => batch.put.map(([key]) => key));
    expect(written.sort()).toEqual([`${KEY}/c1`, `${KEY}/c1/1`]);
    expect(fresh.getState().summaries.c1.sentDays).toEqual(sentDaysOf(fresh.getState().reports.c1.records));
  });

  it('keeps an unread report whole while another report is saved, and deletes it whole', async () => {
    const store = await hydrated();
    campaignRun('c1', 30, 30).save(store);
    await store.persist.flush();
    const fresh = await hydrated();
    campaignRun('c2', 3, 1).save(fresh);
    await fresh.persist.flush();
    const again = await hydrated();
    await again.getState().loadAllReports();
    expect(again.getState().reports.c1.records).toHaveLength(30);
    expect(again.getState().reports.c2.records).toHaveLength(3);

    again.getState().deleteReport('c1');
    await again.persist.flush();
    const keys = [...(await databaseEntries()).keys()].filter((key) => key.startsWith(`${KEY}/c1`));
    expect(keys).toEqual([]);
  });

  it('a record sent for a report not read yet goes in once it is read', async () => {
    const store = await hydrated();
    const run = campaignRun('c1', 5, 2);
    run.save(store);
    await store.persist.flush();
    const fresh = await hydrated();
    const next = run.tracker.getByCampaign('c1')[3];
    run.tracker.markSending(next.id, providerA);
    run.tracker.markSent(next.id, providerA);
    fresh.getState().updateRecord('c1', run.tracker.getByCampaign('c1')[3]);
    await vi.waitFor(() => expect(fresh.getState().reports.c1?.records[3].status).toBe('sent'));
    expect(fresh.getState().summaries.c1.summary.sent).toBe(3);
  });

  it('a report stored before summaries had sent days is completed in the background and stored, nothing lost', async () => {
    const store = await hydrated();
    campaignRun('c1', 30, 10).save(store);
    await store.persist.flush();
    const records = store.getState().reports.c1.records;
    const { sentDays: _dropped, ...olderHead } = await storedHead('c1');
    await putDatabaseEntry(`${KEY}/c1`, JSON.stringify(olderHead));

    const fresh = await hydrated();
    await fresh.getState().whenSummariesComplete();
    expect(fresh.getState().summaries.c1.sentDays).toEqual(sentDaysOf(records));
    expect(fresh.getState().summaries.c1.summary).toEqual(olderHead.summary);
    await fresh.persist.flush();
    expect((await storedHead('c1')).sentDays).toEqual(sentDaysOf(records));

    const reread = await hydrated();
    expect(reread.getState().summaries.c1.sentDays).toEqual(sentDaysOf(records));
    expect((await reread.getState().loadReport('c1'))?.records).toEqual(records);
  });

  it('a report stored before its head counted the recipients in doubt is counted in the background and stored', async () => {
    const store = await hydrated();
    const tracker = new DeliveryTracker();
    const records = tracker.createRecords('c1', audience(30), 3, providerA);
    for (const [index, entry] of records.entries()) {
      tracker.markSending(entry.id, providerA);
      if (index < 4) tracker.markFailed(entry.id, { type: 'unconfirmed', message: 'The message may have been delivered.' });
      else tracker.markSent(entry.id, providerA);
    }
    store.getState().saveReport('c1', tracker.getByCampaign('c1'), tracker.getSummary('c1'));
    await store.persist.flush();
    const { unconfirmed: _dropped, ...olderHead } = await storedHead('c1');
    await putDatabaseEntry(`${KEY}/c1`, JSON.stringify(olderHead));

    const fresh = await hydrated();
    expect(fresh.getState().summaries.c1.unconfirmed).toBeNull();
    await fresh.getState().whenSummariesComplete();
    expect(fresh.getState().summaries.c1.unconfirmed).toBe(4);
    await fresh.persist.flush();
    expect((await storedHead('c1')).unconfirmed).toBe(4);
    const reread = await hydrated();
    expect(reread.getState().summaries.c1.unconfirmed).toBe(4);
  });

  it('a chunk that is not JSON is set aside when the report is read; the rest of the records load', async () => {
    const store = await hydrated();
    campaignRun('c1', 60, 60).save(store);
    await store.persist.flush();
    await putDatabaseEntry(`${KEY}/c1/1`, '{"damaged');
    const fresh = await hydrated();
    const report = await fresh.getState().loadReport('c1');
    expect(report?.records).toHaveLength(35);
    expect(report?.summary).toMatchObject({ total: 35, sent: 35 });
    expect(fresh.getState().summaries.c1.summary).toMatchObject({ total: 35, sent: 35 });
    await fresh.persist.flush();
    const entries = await databaseEntries();
    const aside = [...entries.entries()].filter(([key]) => key.startsWith(`${KEY}/c1/1:kept-aside`) || key.includes(':kept-aside'));
    expect(aside.map(([, text]) => text)).toContain('{"damaged');
  });
});

describe('the time zone of the sent days', () => {
  const savedZone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = savedZone;
  });

  it('is read again when the local offset changes', () => {
    process.env.TZ = 'UTC';
    expect(currentZone()).toBe('UTC');
    expect(currentZone()).toBe('UTC');
    process.env.TZ = 'America/New_York';
    expect(currentZone()).toBe('America/New_York');
  });

  it('is read again after a second, also at the same offset', () => {
    process.env.TZ = 'Europe/Paris';
    expect(currentZone()).toBe('Europe/Paris');
    process.env.TZ = 'Europe/Berlin';
    vi.setSystemTime(at(60).getTime() + 1000);
    expect(currentZone()).toBe('Europe/Berlin');
  });
});
