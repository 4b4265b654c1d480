// What a run waits for: an accepted send until its record is stored, and a progress save as a
// whole when it carries a send that may have been delivered without being accepted.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIndexedDbStorage } from '../platform/storage';
import { databaseEntries, deferred, freshStorage } from '../testing/storage';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY } from './deliveryTypes';
import { RunSaves } from './runSaves';
import { MemoryNotes } from '../testing/memoryNotes';
import { providerA } from '../testing/deliveryFixtures';

const storage = () =>
  createIndexedDbStorage({
    ownKey: KEY,
    legacy: 'move',
    texts: { open: 'open failed', read: 'read failed', write: 'write failed', remove: 'remove failed' },
  });

// A store whose saves each wait for their gate, and a run of 4 recipients saved after preparation.
async function runningStore(notes?: MemoryNotes) {
  const database = storage();
  const store = createDeliveryReportsStore({ storage: database, chunkSize: 25 });
  await store.persist.whenHydrated();
  const tracker = new DeliveryTracker();
  const contacts = Array.from({ length: 4 }, (_, index) => ({ id: `k${index}`, email: `r${index}@example.com`, firstName: 'R', lastName: '' }));
  const records = tracker.createRecords('c1', contacts, 3, providerA);
  const save = () => store.getState().saveReport('c1', tracker.getByCampaign('c1'), tracker.getSummary('c1'));
  save();
  await store.persist.flush();
  const gates: Array<ReturnType<typeof deferred<void>>> = [];
  const realCommit = database.commitParts.bind(database);
  vi.spyOn(database, 'commitParts').mockImplementation(async (key, batch) => {
    const gate = deferred<void>();
    gates.push(gate);
    await gate.promise;
    return realCommit(key, batch);
  });
  const saves = new RunSaves(store.persist, (record) => store.getState().updateRecord('c1', record), notes && { campaignId: 'c1', notes });
  const accept = (index: number) => {
    tracker.markSending(records[index].id, providerA);
    tracker.markSent(records[index].id, providerA);
    return saves.accepted(tracker.getById(records[index].id)!);
  };
  // The attempt fails; `final`: the record is marked failed too (the delivery is over).
  const fail = (index: number, errorType: 'network' | 'unconfirmed', final = true) => {
    const failure = { type: errorType, message: 'Connection lost.' };
    tracker.markSending(records[index].id, providerA);
    tracker.markAttemptFailed(records[index].id, failure);
    saves.failed({ recipientEmail: records[index].recipientEmail.toUpperCase(), errorType });
    if (final) tracker.markFailed(records[index].id, failure);
  };
  const finish = (index: number) => tracker.markFailed(records[index].id, { type: 'unconfirmed', message: 'Connection lost.' });
  const progress = () => {
    save();
    return saves.progressSaved(tracker.getByCampaign('c1'));
  };
  return { store, gates, save, saves, accept, fail, finish, progress, records };
}

async function storedStatuses(): Promise<string[]> {
  const chunk = (await databaseEntries()).get(`${KEY}/c1/0`) as string;
  return (JSON.parse(chunk) as Array<{ status: string }>).map((record) => record.status);
}

const settledSoon = async (promise: Promise<void>) => {
  let settled = false;
  void promise.then(() => (settled = true));
  await new Promise((resolve) => setTimeout(resolve, 10));
  return settled;
};

beforeEach(() => freshStorage());
afterEach(() => vi.restoreAllMocks());

describe('a run waits', () => {
  it('for each accepted send until its record is stored, and not for the rest of a progress save', async () => {
    const run = await runningStore();
    const first = run.accept(0);
    run.fail(1, 'network');
    await vi.waitFor(() => expect(run.gates).toHaveLength(1));
    const second = run.accept(2);
    // The first accepted send is being written; the second goes with the next write.
    expect(await settledSoon(first)).toBe(false);
    run.gates[0].resolve();
    await first;
    expect(await settledSoon(second)).toBe(false);
    await vi.waitFor(() => expect(run.gates).toHaveLength(2));
    expect(await settledSoon(run.progress())).toBe(true);
    run.gates[1].resolve();
    await second;
    expect((await storedStatuses()).filter((status) => status === 'sent')).toHaveLength(2);
    // The failed attempt is written with the progress save, meanwhile.
    await vi.waitFor(() => expect(run.gates).toHaveLength(3));
    run.gates[2].resolve();
    await run.store.persist.flush();
    expect(await storedStatuses()).toEqual(['sent', 'failed', 'sent', 'queued']);
  });

  it('for the whole progress save that carries a send that may have been delivered without being accepted', async () => {
    const run = await runningStore();
    void run.accept(0);
    await vi.waitFor(() => expect(run.gates).toHaveLength(1));
    run.gates[0].resolve();
    await vi.waitFor(async () => expect(await storedStatuses()).toEqual(['sent', 'queued', 'queued', 'queued']));
    run.fail(1, 'unconfirmed');
    const waiting = run.progress();
    await vi.waitFor(() => expect(run.gates).toHaveLength(2));
    expect(await settledSoon(waiting)).toBe(false);
    run.gates[1].resolve();
    await waiting;
    expect(await storedStatuses()).toEqual(['sent', 'failed', 'queued', 'queued']);
    // A later progress save waits for nothing again.
    run.fail(2, 'network');
    expect(await settledSoon(run.progress())).toBe(true);
    await vi.waitFor(() => expect(run.gates).toHaveLength(3));
    run.gates[2].resolve();
    await run.store.persist.flush();
  });

  it('for the save that carries the failed record, not for one made while the delivery was still going on', async () => {
    const run = await runningStore();
    // The failure is known but the record is not marked failed yet (another delivery saves meanwhile).
    run.fail(1, 'unconfirmed', false);
    expect(await settledSoon(run.progress())).toBe(true);
    await vi.waitFor(() => expect(run.gates).toHaveLength(1));
    run.finish(1);
    const waiting = run.progress();
    expect(await settledSoon(waiting)).toBe(false);
    run.gates[0].resolve();
    await vi.waitFor(() => expect(run.gates).toHaveLength(2));
    expect(await settledSoon(waiting)).toBe(false);
    run.gates[1].resolve();
    await waiting;
    expect(await storedStatuses()).toEqual(['queued', 'failed', 'queued', 'queued']);
  });
});

describe('notes of accepted sends', () => {
  it('are forgotten once the save that holds them is stored, in one command for the saves one write stores', async () => {
    const notes = new MemoryNotes();
    const forgotten: Array<number | undefined> = [];
    const forget = notes.forget.bind(notes);
    notes.forget = (campaignId, run, through) => {
      forgotten.push(through);
      return forget(campaignId, run, through);
    };
    const run = await runningStore(notes);
    await run.accept(0);
    void run.progress();
    await vi.waitFor(() => expect(run.gates).toHaveLength(1));
    // Two more saves while the first is being written: the next write stores both.
    await run.accept(2);
    void run.progress();
    await run.accept(3);
    void run.progress();
    expect(notes.of('c1')).toHaveLength(3);
    run.gates[0].resolve();
    await vi.waitFor(() => expect(run.gates).toHaveLength(2));
    expect(forgotten).toEqual([0]);
    expect(notes.of('c1').map((record) => record.id)).toEqual([run.records[2].id, run.records[3].id]);
    run.gates[1].resolve();
    await run.store.persist.flush();
    await vi.waitFor(() => expect(notes.of('c1')).toHaveLength(0));
    expect(forgotten).toEqual([0, 2]);
  });
});
