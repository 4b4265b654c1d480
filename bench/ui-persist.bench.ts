// Time to save one small change to a partitioned store of 1,000 and of 50,000 delivery-sized
// records (in-memory IndexedDB under Node): from the change being in the store to its completed
// transaction. The record is replaced in the store's own array, so the timing holds the save
// alone and not the caller's copy of a 50,000-entry list. The save rewrites one chunk of 100
// records, so both figures should be about the same.
//   cd ui && npx vitest bench --run --root .. --config ui/vite.config.ts bench/ui-persist
import { bench, describe } from 'vitest';
import { benchRecord, clearBenchStorage, createBenchStore } from '../ui/testpages/benchStore';

for (const count of [1_000, 50_000]) {
  describe(`${count} records`, () => {
    let store: ReturnType<typeof createBenchStore> | undefined;
    let run = 0;
    bench(
      `save one changed record among ${count}`,
      async () => {
        const target = (run++ * 7919) % count;
        const records = store!.getState().records;
        records[target] = { ...records[target], status: 'sent', attempts: records[target].attempts + 1 };
        store!.setState({ records });
        await store!.persist.flush();
      },
      {
        time: 3000,
        async setup() {
          if (store) return;
          await clearBenchStorage();
          store = createBenchStore();
          await store.persist.whenHydrated();
          store.setState({ records: Array.from({ length: count }, (_, index) => benchRecord(index)) });
          await store.persist.flush();
        },
      },
    );
  });
}
