// A partitioned store of delivery-sized records, for timing saves at scale (the benchmarks and
// the persistence test page use it). It lives under its own key and removes its entries after use.

import { chunkedListLayout } from '../platform/storage/layout';
import { createIndexedDbStorage } from '../platform/storage/indexedDbStorage';
import { createPersistedStore, type PersistedStore } from '../platform/storage/persisted';

export interface BenchRecord {
  id: string;
  email: string;
  status: string;
  attempts: number;
  note: string;
  updatedAt: string;
}

interface BenchState {
  records: BenchRecord[];
}

export const BENCH_STORE_KEY = 'velmora-persist-bench';
export const BENCH_CHUNK_SIZE = 100;

export function benchRecord(index: number): BenchRecord {
  return {
    id: `delivery-${index}`,
    email: `recipient-${index}@example.com`,
    status: 'queued',
    attempts: 0,
    note: `Record ${index} `.padEnd(180, 'x'),
    updatedAt: new Date(0).toISOString(),
  };
}

const benchStorage = createIndexedDbStorage({
  ownKey: BENCH_STORE_KEY,
  legacy: 'copy',
  texts: { open: 'Could not open the bench storage.', read: 'Could not read the bench storage.', write: 'Could not save the bench storage.', remove: 'Could not remove the bench storage.' },
});

export function createBenchStore(): PersistedStore<BenchState> {
  return createPersistedStore<BenchState, BenchState>(() => ({ records: [] }), {
    name: BENCH_STORE_KEY,
    version: 1,
    label: 'benchmark records',
    backend: { kind: 'partitioned', storage: benchStorage, layout: chunkedListLayout<BenchState>('records', BENCH_CHUNK_SIZE) },
    partialize: (state) => ({ records: state.records }),
    check: (state) => ({ state: { records: (state.records as BenchRecord[]) ?? [] }, rejected: [] }),
  });
}

export function clearBenchStorage(): Promise<void> {
  return benchStorage.removeItem(BENCH_STORE_KEY);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Fills a fresh store with `count` records and saves them, then times saving one changed record:
// from the moment the change is in the store to the end of its completed transaction. The median
// of `runs` runs, in ms.
export async function timeOneSmallChange(count: number, runs = 9, now: () => number = () => performance.now()): Promise<number> {
  await clearBenchStorage();
  const store = createBenchStore();
  await store.persist.whenHydrated();
  store.setState({ records: Array.from({ length: count }, (_, index) => benchRecord(index)) });
  await store.persist.flush();
  const times: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const target = Math.floor(((run + 0.5) / runs) * count);
    const records = store.getState().records.slice();
    records[target] = { ...records[target], status: 'sent', attempts: records[target].attempts + 1, updatedAt: new Date().toISOString() };
    const started = now();
    store.setState({ records });
    await store.persist.flush();
    times.push(now() - started);
  }
  await clearBenchStorage();
  return median(times);
}
