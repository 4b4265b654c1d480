import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIndexedDbStorage, deliveryReportsStorage, useStorageNoticeStore } from '../platform/storage';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../testing/storage';
import { isSealedList, isSealedRecord } from './deliveryRecords';
import { MAILBOX_EVENT_IDS_PART } from './deliveryReportsLayout';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { summarizeDeliveries } from './deliverySummary';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY, type DeliveryRecord } from './deliveryTypes';
import { at, bounceEvent, providerA, record, replyEvent } from '../testing/deliveryFixtures';

// Stores of a test finish their writes before the next test gets a fresh database.
const openStores: Array<ReturnType<typeof createDeliveryReportsStore>> = [];

function newStore(options: Parameters<typeof createDeliveryReportsStore>[0] = { chunkSize: 25 }) {
  const store = createDeliveryReportsStore(options);
  openStores.push(store);
  return store;
}

// A store with every stored report's records read.
async function loadedStore() {
  const store = newStore();
  await store.persist.whenHydrated();
  await store.getState().loadAllReports();
  return store;
}

function audience(count: number) {
  return Array.from({ length: count }, (_, index) => ({ id: `contact-${index}`, email: `r${index}@example.com`, firstName: `R${index}`, lastName: '' }));
}

// A tracker holding a prepared campaign of `count` records whose first `sent` were sent.
function run(campaignId: string, count: number, sent: number) {
  const tracker = new DeliveryTracker();
  const records = tracker.createRecords(campaignId, audience(count), 3, providerA);
  for (const entry of records.slice(0, sent)) {
    tracker.markSending(entry.id, providerA);
    tracker.markSent(entry.id, providerA);
  }
  return { tracker, records, save: (store: Awaited<ReturnType<typeof loadedStore>>) => store.getState().saveReport(campaignId, tracker.getByCampaign(campaignId), tracker.getSummary(campaignId)) };
}

function stored(store: Awaited<ReturnType<typeof loadedStore>>, campaignId: string, index: number): DeliveryRecord {
  return store.getState().reports[campaignId].records[index];
}

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at(0));
});
afterEach(async () => {
  await Promise.allSettled(openStores.splice(0).map((store) => store.persist.flush()));
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('saving reports', () => {
  it('saveReport keeps the records, a copy of the summary and the time; reloads the same', async () => {
    const store = await loadedStore();
    const { tracker, save } = run('c1', 3, 1);
    save(store);
    const report = store.getState().reports.c1;
    expect(report.records).toEqual(tracker.getByCampaign('c1'));
    expect(report.summary).toEqual(tracker.getSummary('c1'));
    expect(report.savedAt).toBe(at(0).toISOString());
    await store.persist.flush();
    const reloaded = await loadedStore();
    expect(reloaded.getState().reports).toEqual(store.getState().reports);
    expect(reloaded.getState().reports.c1.records.every(isSealedRecord)).toBe(true);
  });

  it('keeps per campaign a head and chunks of records in their own shape', async () => {
    const store = await loadedStore();
    run('c1', 30, 0).save(store);
    run('c2', 2, 0).save(store);
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(KEY) as string)).toEqual({
      version: 8,
      fields: {},
      parts: [`${KEY}/c1`, `${KEY}/c1/0`, `${KEY}/c1/1`, `${KEY}/c2`, `${KEY}/c2/0`, `${KEY}/${MAILBOX_EVENT_IDS_PART}`, `${KEY}/processed:reply-event-ids`, `${KEY}/processed:scan-windows`],
    });
    expect(JSON.parse(entries.get(`${KEY}/c1`) as string)).toEqual({
      campaignId: 'c1',
      summary: store.getState().reports.c1.summary,
      savedAt: at(0).toISOString(),
      sentDays: { zone: expect.any(String), bySender: {} },
      unconfirmed: 0,
    });
    const secondChunk = JSON.parse(entries.get(`${KEY}/c1/1`) as string);
    expect(secondChunk).toEqual(store.getState().reports.c1.records.slice(25));
  });

  it('the save after a batch writes the head and the chunk that holds the batch, nothing of other campaigns', async () => {
    const store = await loadedStore();
    const other = run('c0', 60, 0);
    other.save(store);
    const campaign = run('c1', 100, 0);
    campaign.save(store);
    await store.persist.flush();
    const commit = vi.spyOn(deliveryReportsStorage, 'commitParts');
    for (const entry of campaign.records.slice(30, 40)) {
      campaign.tracker.markSending(entry.id, providerA);
      campaign.tracker.markSent(entry.id, providerA);
    }
    campaign.save(store);
    await store.persist.flush();
    expect(commit).toHaveBeenCalledTimes(1);
    const batch = commit.mock.calls[0][1];
    expect(batch.put.map(([key]) => key)).toEqual([`${KEY}/c1`, `${KEY}/c1/1`]);
    expect(batch.head).toBeNull();
    expect(batch.remove).toEqual([]);
  });

  it('a plain list of the caller is copied, and its save too writes only the changed chunk', async () => {
    const store = await loadedStore();
    const campaign = run('c1', 60, 0);
    campaign.save(store);
    await store.persist.flush();
    campaign.tracker.markSending(campaign.records[59].id, providerA);
    const plain = [...campaign.tracker.getByCampaign('c1')];
    const commit = vi.spyOn(deliveryReportsStorage, 'commitParts');
    store.getState().saveReport('c1', plain, campaign.tracker.getSummary('c1'));
    plain[0] = plain[59];
    expect(store.getState().reports.c1.records[0]).toBe(campaign.records[0]);
    expect(store.getState().reports.c1.records).not.toBe(plain);
    expect(isSealedList(store.getState().reports.c1.records)).toBe(true);
    await store.persist.flush();
    expect(commit.mock.calls.map((call) => call[1].put.map(([key]) => key))).toEqual([[`${KEY}/c1`, `${KEY}/c1/2`]]);
  });

  it('after a reload the first save writes only what changed', async () => {
    const campaign = run('c1', 60, 0);
    const first = await loadedStore();
    campaign.save(first);
    await first.persist.flush();
    const store = await loadedStore();
    const resumed = new DeliveryTracker();
    resumed.upsertRecords(store.getState().reports.c1.records);
    const target = store.getState().reports.c1.records[55];
    resumed.markSending(target.id, providerA);
    resumed.markSent(target.id, providerA);
    const commit = vi.spyOn(deliveryReportsStorage, 'commitParts');
    store.getState().saveReport('c1', resumed.getByCampaign('c1'), resumed.getSummary('c1'));
    await store.persist.flush();
    expect(commit.mock.calls.map((call) => call[1].put.map(([key]) => key))).toEqual([[`${KEY}/c1`, `${KEY}/c1/2`]]);
  });

  it('a record appended writes the last chunk; a smaller fresh run removes the chunks it no longer needs', async () => {
    const store = await loadedStore();
    run('c1', 50, 0).save(store);
    await store.persist.flush();
    const commit = vi.spyOn(deliveryReportsStorage, 'commitParts');
    store.getState().updateRecord('c1', record('c1', 'late@example.com'));
    await store.persist.flush();
    expect(commit.mock.calls[0][1].put.map(([key]) => key)).toEqual([`${KEY}/c1`, `${KEY}/c1/2`]);
    const fresh = run('c1', 10, 0);
    fresh.save(store);
    await store.persist.flush();
    expect(commit.mock.calls[1][1].remove).toEqual([`${KEY}/c1/1`, `${KEY}/c1/2`]);
    const reloaded = await loadedStore();
    expect(reloaded.getState().reports.c1.records.map((entry) => entry.id)).toEqual(fresh.records.map((entry) => entry.id));
  });

  it('updateRecord replaces or appends a record and recomputes the summary; without a report nothing changes', async () => {
    const store = await loadedStore();
    const { records, save } = run('c1', 2, 0);
    store.getState().updateRecord('c1', records[0]);
    expect(store.getState().reports).toEqual({});
    save(store);
    vi.setSystemTime(at(5));
    store.getState().updateRecord('c1', { ...records[1], status: 'failed', attempts: 1 });
    store.getState().updateRecord('c1', record('c1', 'late@example.com', { status: 'sent' }));
    const report = store.getState().reports.c1;
    expect(report.records.map((entry) => entry.status)).toEqual(['queued', 'failed', 'sent']);
    expect(report.summary).toEqual(summarizeDeliveries(report.records));
    expect(report.savedAt).toBe(at(5).toISOString());
  });

  it('deleteReport removes the report and its stored parts', async () => {
    const store = await loadedStore();
    run('c1', 30, 0).save(store);
    await store.persist.flush();
    store.getState().deleteReport('c1');
    await store.persist.flush();
    expect(store.getState().reports).toEqual({});
    const keys = [...(await databaseEntries()).keys()];
    expect(keys.filter((key) => key.startsWith(`${KEY}/c1`))).toEqual([]);
  });
});

describe('mailbox events', () => {
  it('a bounce applies once to the newest sent record and is remembered', async () => {
    const store = await loadedStore();
    const older = record('c1', 'ann@example.com', { status: 'sent', sentAt: at(10).toISOString() });
    const newer = record('c2', 'ann@example.com', { status: 'sent', sentAt: at(20).toISOString() });
    store.getState().saveReport('c1', [older], summarizeDeliveries([older]));
    store.getState().saveReport('c2', [newer], summarizeDeliveries([newer]));
    vi.setSystemTime(at(60));
    const first = store.getState().reconcileBounce(bounceEvent({ eventId: ' bounce-1 ', recipientEmail: ' Ann@Example.com ' }));
    expect(first).toEqual({ processed: true, matchedRecords: 1, matchedCampaignIds: ['c2'], matchedContactIds: [newer.contactId] });
    expect(stored(store, 'c2', 0).status).toBe('bounced');
    expect(stored(store, 'c1', 0).status).toBe('sent');
    expect(store.getState().reports.c2.summary).toMatchObject({ sent: 0, bounced: 1 });
    expect(store.getState().reports.c2.savedAt).toBe(at(60).toISOString());
    expect(store.getState().processedMailboxEventIds).toEqual(['bounce-1']);

    const before = store.getState();
    expect(store.getState().reconcileBounce(bounceEvent())).toEqual({ processed: false, matchedRecords: 0, matchedCampaignIds: [], matchedContactIds: [] });
    expect(store.getState()).toBe(before);
  });

  it('an event that matches nothing is remembered; an empty id is neither applied nor remembered', async () => {
    const store = await loadedStore();
    expect(store.getState().reconcileBounce(bounceEvent({ eventId: 'b-none', recipientEmail: 'nobody@example.com' }))).toEqual({ processed: true, matchedRecords: 0, matchedCampaignIds: [], matchedContactIds: [] });
    expect(store.getState().processedMailboxEventIds).toEqual(['b-none']);
    expect(store.getState().reconcileBounce(bounceEvent({ eventId: '  ' })).processed).toBe(false);
    expect(store.getState().reconcileReply(replyEvent({ eventId: '' }))).toEqual({ processed: false, matchedRecords: 0, matchedCampaignIds: [], matchedContactIds: [], humanReply: true });
    expect(store.getState().processedMailboxEventIds).toEqual(['b-none']);
    expect(store.getState().processedReplyEventIds).toEqual([]);
  });

  it('replies: humanReply in every result, an automatic reply keeps the status, a duplicate is refused', async () => {
    const store = await loadedStore();
    const sentRecord = record('c1', 'ann@example.com', { status: 'sent', sentAt: at(1).toISOString() });
    store.getState().saveReport('c1', [sentRecord], summarizeDeliveries([sentRecord]));
    expect(store.getState().reconcileReply(replyEvent({ eventId: 'auto', replyType: 'auto-reply' }))).toMatchObject({ processed: true, matchedRecords: 1, humanReply: false });
    expect(stored(store, 'c1', 0)).toMatchObject({ status: 'sent', replyType: 'auto-reply' });
    expect(store.getState().reconcileReply(replyEvent({ eventId: 'human' }))).toMatchObject({ processed: true, matchedRecords: 1, humanReply: true });
    expect(stored(store, 'c1', 0)).toMatchObject({ status: 'replied', replyType: 'human', replyEventId: 'human' });
    expect(store.getState().reconcileReply(replyEvent({ eventId: 'human' }))).toMatchObject({ processed: false, humanReply: true });
    expect(store.getState().processedReplyEventIds).toEqual(['auto', 'human']);
  });

  it('remembers the last 2,000 ids of each kind', async () => {
    const store = await loadedStore();
    for (let index = 0; index <= 2000; index += 1) store.getState().reconcileBounce(bounceEvent({ eventId: `b-${index}`, recipientEmail: 'nobody@example.com' }));
    const ids = store.getState().processedMailboxEventIds;
    expect(ids).toHaveLength(2000);
    expect(ids[0]).toBe('b-1');
    expect(store.getState().reconcileBounce(bounceEvent({ eventId: 'b-0', recipientEmail: 'nobody@example.com' })).processed).toBe(true);
    expect(store.getState().reconcileBounce(bounceEvent({ eventId: 'b-2000', recipientEmail: 'nobody@example.com' })).processed).toBe(false);
  });

  it('events are applied only once the stored reports are loaded', async () => {
    const first = await loadedStore();
    const sentRecord = record('c1', 'ann@example.com', { status: 'sent', sentAt: at(1).toISOString() });
    first.getState().saveReport('c1', [sentRecord], summarizeDeliveries([sentRecord]));
    await first.persist.flush();
    const store = newStore();
    expect(store.getState().reconcileBounce(bounceEvent()).processed).toBe(false);
    await store.persist.whenHydrated();
    // Loaded are the heads; the records are read on demand.
    expect(store.getState().reconcileBounce(bounceEvent()).processed).toBe(false);
    expect(store.getState().processedMailboxEventIds).toEqual([]);
    await store.getState().loadAllReports();
    expect(store.getState().reconcileBounce(bounceEvent())).toMatchObject({ processed: true, matchedRecords: 1 });
    expect(stored(store, 'c1', 0).status).toBe('bounced');
  });

  it('remembered ids and event changes survive a reload', async () => {
    const store = await loadedStore();
    run('c1', 2, 2).save(store);
    store.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r1@example.com' }));
    await store.persist.flush();
    const reloaded = await loadedStore();
    expect(reloaded.getState().processedMailboxEventIds).toEqual(['bounce-1']);
    expect(stored(reloaded, 'c1', 1).status).toBe('bounced');
    expect(reloaded.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r0@example.com' })).processed).toBe(false);
  });
});

describe('a running campaign\'s saves and mailbox events', () => {
  it('the run\'s next save keeps a bounce and a reply applied in between, and so does the stored value', async () => {
    const store = await loadedStore();
    const campaign = run('c1', 6, 3);
    campaign.save(store);
    vi.setSystemTime(at(30));
    store.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r0@example.com' }));
    store.getState().reconcileReply(replyEvent({ senderEmail: 'r1@example.com' }));
    store.getState().reconcileReply(replyEvent({ eventId: 'auto-1', replyType: 'auto-reply', senderEmail: 'r2@example.com' }));
    // The next batch of the run, saved from the orchestrator's copies, which know nothing of the events.
    vi.setSystemTime(at(40));
    for (const entry of campaign.records.slice(3, 5)) {
      campaign.tracker.markSending(entry.id, providerA);
      campaign.tracker.markSent(entry.id, providerA);
    }
    expect(campaign.tracker.getById(campaign.records[0].id)?.status).toBe('sent');
    campaign.save(store);
    const report = store.getState().reports.c1;
    expect(report.records.map((entry) => entry.status)).toEqual(['bounced', 'replied', 'sent', 'sent', 'sent', 'queued']);
    expect(report.records[0]).toMatchObject({ bounceEventId: 'bounce-1', bouncedAt: at(30).toISOString(), lastError: { type: 'recipient' } });
    expect(report.records[2]).toMatchObject({ replyEventId: 'auto-1', replyType: 'auto-reply' });
    expect(report.summary).toMatchObject({ sent: 3, bounced: 1, replied: 1, queued: 1, processed: 5 });
    // ...and every later save of the run as well.
    campaign.tracker.markSkipped(campaign.records[5].id, 'Skipped');
    campaign.save(store);
    expect(store.getState().reports.c1.records.map((entry) => entry.status)).toEqual(['bounced', 'replied', 'sent', 'sent', 'sent', 'skipped']);
    await store.persist.flush();
    const reloaded = await loadedStore();
    expect(reloaded.getState().reports.c1.records.map((entry) => entry.status)).toEqual(['bounced', 'replied', 'sent', 'sent', 'sent', 'skipped']);
  });

  it('a retried record\'s update keeps a bounce that arrived meanwhile', async () => {
    const store = await loadedStore();
    const campaign = run('c1', 1, 0);
    campaign.tracker.markSending(campaign.records[0].id, providerA);
    campaign.tracker.markFailed(campaign.records[0].id, { type: 'network', message: 'timeout' });
    campaign.save(store);
    store.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r0@example.com' }));
    campaign.tracker.markSending(campaign.records[0].id, providerA);
    campaign.tracker.markSent(campaign.records[0].id, providerA);
    store.getState().updateRecord('c1', campaign.tracker.getById(campaign.records[0].id)!);
    expect(stored(store, 'c1', 0)).toMatchObject({ status: 'bounced', bounceEventId: 'bounce-1', attempts: 2 });
  });

  it('once a run works from records that carry the event, its saves rule again', async () => {
    const store = await loadedStore();
    const campaign = run('c1', 2, 2);
    campaign.save(store);
    store.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r0@example.com' }));
    // A later run takes its records from the stored report, events included.
    const resumed = new DeliveryTracker();
    resumed.upsertRecords(store.getState().reports.c1.records);
    store.getState().saveReport('c1', resumed.getByCampaign('c1'), resumed.getSummary('c1'));
    expect(stored(store, 'c1', 0).status).toBe('bounced');
    // A record the run has sent anew is not overruled by the earlier event.
    resumed.upsertRecord({ ...resumed.getByCampaign('c1')[0], status: 'queued', bounceEventId: null });
    store.getState().saveReport('c1', resumed.getByCampaign('c1'), resumed.getSummary('c1'));
    expect(stored(store, 'c1', 0).status).toBe('queued');
  });

  it('a fresh run of the campaign drops the earlier report\'s events with it', async () => {
    const store = await loadedStore();
    run('c1', 1, 1).save(store);
    store.getState().reconcileBounce(bounceEvent({ recipientEmail: 'r0@example.com' }));
    const fresh = run('c1', 1, 0);
    fresh.save(store);
    expect(store.getState().reports.c1.records.map((entry) => [entry.id, entry.status])).toEqual([[fresh.records[0].id, 'queued']]);
  });
});

describe('reading stored reports', () => {
  it('a version 7 value in the key-value storage is moved into the database, completed and written back as 8', async () => {
    const legacyRecord = {
      id: 'delivery-1', campaignId: 'c1', contactId: 'k1', recipientEmail: 'ann@example.com', recipientName: 'Ann', status: 'sent',
      attempts: 1, maxAttempts: 3, queuedAt: at(0).toISOString(), updatedAt: at(1).toISOString(), sentAt: at(1).toISOString(),
    };
    const staleSummary = summarizeDeliveries([]);
    window.localStorage.setItem(KEY, JSON.stringify({ state: { reports: { c1: { campaignId: 'c1', records: [legacyRecord, { id: 7 }], summary: staleSummary, savedAt: at(1).toISOString() } } }, version: 7 }));
    const store = await loadedStore();
    const report = store.getState().reports.c1;
    expect(report.records).toHaveLength(1);
    expect(report.records[0]).toMatchObject({ ...legacyRecord, providerLabel: 'Provider', bounceEventId: null, deliveryMode: 'email', attemptHistory: [] });
    expect(report.summary).toMatchObject({ total: 1, sent: 1, processed: 1 });
    expect(store.getState().processedMailboxEventIds).toEqual([]);
    expect(window.localStorage.getItem(KEY)).toBeNull();
    await store.persist.flush();
    const entries = await databaseEntries();
    expect(JSON.parse(entries.get(KEY) as string).version).toBe(8);
    expect([...entries.keys()].some((key) => key.startsWith(`${KEY}:kept-aside:`))).toBe(true);
    expect(useStorageNoticeStore.getState().notices.some((notice) => notice.storeKey === KEY && notice.kind === 'kept-aside')).toBe(true);
  });

  it('a stored record of the wrong shape is set aside, the rest load and the summary is recomputed', async () => {
    const store = await loadedStore();
    run('c1', 3, 3).save(store);
    await store.persist.flush();
    const chunk = JSON.parse((await databaseEntries()).get(`${KEY}/c1/0`) as string);
    chunk[1].status = 'teleported';
    await putDatabaseEntry(`${KEY}/c1/0`, JSON.stringify(chunk));
    const reloaded = await loadedStore();
    expect(reloaded.getState().reports.c1.records).toHaveLength(2);
    expect(reloaded.getState().reports.c1.summary).toMatchObject({ total: 2, sent: 2 });
    expect(reloaded.getState().summaries.c1.summary).toMatchObject({ total: 2, sent: 2 });
    const aside = [...(await databaseEntries()).entries()].filter(([key]) => key.startsWith(`${KEY}:kept-aside`));
    expect(aside.map(([, text]) => text).join('')).toContain('teleported');
  });

  it('a store on its own adapter keeps its data under that adapter\'s key', async () => {
    const storage = createIndexedDbStorage({ ownKey: 'velmora-delivery-reports-probe', legacy: 'move', texts: { open: 'o', read: 'r', write: 'w', remove: 'd' } });
    const store = newStore({ storage });
    await store.persist.whenHydrated();
    run('c1', 1, 0).save(store);
    await store.persist.flush();
    const keys = [...(await databaseEntries()).keys()];
    expect(keys).toContain('velmora-delivery-reports-probe/c1/0');
    expect(keys.some((key) => key.startsWith(`${KEY}/`))).toBe(false);
  });
});

describe('the first records of a stored report', () => {
  it('are read without reading the whole report, and the whole report reads the same afterwards', async () => {
    const first = await loadedStore();
    const campaign = run('c-large', 600, 400);
    campaign.save(first);
    await first.persist.flush();

    const later = newStore();
    await later.persist.whenHydrated();
    const head = await later.getState().readFirstRecords('c-large', 60);
    expect(head.map((entry) => entry.recipientEmail)).toEqual(audience(60).map((person) => person.email));
    expect(head[0].status).toBe('sent');
    expect(Object.hasOwn(later.getState().reports, 'c-large')).toBe(false);

    const report = await later.getState().loadReport('c-large');
    expect(report?.records).toHaveLength(600);
    expect(report?.records.map((entry) => entry.id)).toEqual(campaign.records.map((entry) => entry.id));
    expect(report?.summary.sent).toBe(400);
    // Once loaded, the first records come from the loaded report.
    expect((await later.getState().readFirstRecords('c-large', 3)).map((entry) => entry.id)).toEqual(campaign.records.slice(0, 3).map((entry) => entry.id));
    expect(await later.getState().readFirstRecords('no-such-campaign', 3)).toEqual([]);
  });

  it('a damaged first chunk read ahead is still told when the whole report is read', async () => {
    const first = await loadedStore();
    run('c-damaged', 100, 100).save(first);
    await first.persist.flush();
    await putDatabaseEntry(`${KEY}/c-damaged/0`, 'not json');

    const later = newStore();
    await later.persist.whenHydrated();
    expect(await later.getState().readFirstRecords('c-damaged', 10)).toEqual([]);
    const report = await later.getState().loadReport('c-damaged');
    expect(report?.records).toHaveLength(75);
    expect(useStorageNoticeStore.getState().notices.some((notice) => notice.storeKey === KEY)).toBe(true);
  });
});
