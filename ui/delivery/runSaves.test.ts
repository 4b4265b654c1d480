// What a run waits for after a batch: the accepted sends stored, and the whole save when a send
// may have been delivered without being accepted.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIndexedDbStorage } from '../platform/storage';
import { databaseEntries, deferred, freshStorage } from '../platform/storage/testing';
import { createDeliveryReportsStore } from './deliveryReportsStore';
import { DeliveryTracker } from './deliveryTracker';
import { DELIVERY_REPORTS_STORAGE_KEY as KEY } from './deliveryTypes';
import { RunSaves } from './runSaves';
import { providerA } from './testDeliveryFixtures';

const storage = () =>
  createIndexedDbStorage({
    ownKey: KEY,
    legacy: 'move',
    texts: { open: 'open failed', read: 'read failed', write: 'write failed', remove: 'remove failed' },
  });

// A store whose saves each wait for their gate, and a run of 4 recipients saved after preparation.
async function runningStore() {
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
  const saves = new RunSaves(store.persist);
  const accept = (index: number) => {
    tracker.markSending(records[index].id, providerA);
    tracker.markSent(records[index].id, providerA);
    store.getState().updateRecord('c1', tracker.getById(records[index].id)!);
    saves.accepted();
  };
  const fail = (index: number, errorType: 'network' | 'unconfirmed') => {
    tracker.markSending(records[index].id, providerA);
    tracker.markFailed(records[index].id, { type: errorType, message: 'Connection lost.' });
    saves.failed({ errorType });
  };
  return { store, gates, save, saves, accept, fail, records };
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

describe('after a batch, the next one', () => {
  it('starts once the accepted sends are stored, while the rest of the save is written', async () => {
    const run = await runningStore();
    run.accept(0);
    run.fail(1, 'network');
    await vi.waitFor(() => expect(run.gates).toHaveLength(1));
    run.accept(2);
    // The first accepted send is being written; the second goes with the next write.
    run.gates[0].resolve();
    await vi.waitFor(() => expect(run.gates).toHaveLength(2));
    run.save();
    const waiting = run.saves.batchSaved();
    expect(await settledSoon(waiting)).toBe(false);
    run.gates[1].resolve();
    await waiting;
    expect(await storedStatuses()).toEqual(['sent', 'queued', 'sent', 'queued']);
    // The failed attempt is written with the batch's save, meanwhile.
    await vi.waitFor(() => expect(run.gates).toHaveLength(3));
    run.gates[2].resolve();
    await run.store.persist.flush();
    expect(await storedStatuses()).toEqual(['sent', 'failed', 'sent', 'queued']);
  });

  it('waits for the whole save when a send may have been delivered without being accepted', async () => {
    const run = await runningStore();
    run.accept(0);
    await vi.waitFor(() => expect(run.gates).toHaveLength(1));
    run.gates[0].resolve();
    await vi.waitFor(async () => expect(await storedStatuses()).toEqual(['sent', 'queued', 'queued', 'queued']));
    run.fail(1, 'unconfirmed');
    run.save();
    const waiting = run.saves.batchSaved();
    await vi.waitFor(() => expect(run.gates).toHaveLength(2));
    expect(await settledSoon(waiting)).toBe(false);
    run.gates[1].resolve();
    await waiting;
    expect(await storedStatuses()).toEqual(['sent', 'failed', 'queued', 'queued']);
    // The next batch waits for its own accepted sends only again.
    run.fail(2, 'network');
    run.save();
    expect(await settledSoon(run.saves.batchSaved())).toBe(true);
    await vi.waitFor(() => expect(run.gates).toHaveLength(3));
    run.gates[2].resolve();
    await run.store.persist.flush();
  });
});
