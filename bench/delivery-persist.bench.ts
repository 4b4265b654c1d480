// Delivery reports and contacts at scale (in-memory IndexedDB and storage under Node):
//  - the save after one batch of 10 sends into a report of 1,000 and of 50,000 records whose
//    rendered HTML is about 10 KB each: from saveReport with the run's records to the completed
//    transaction (the batch itself is sent in the tracker before the clock starts). The save writes
//    the report's head and the chunk holding the batch, so both figures should be about the same;
//  - the import of 50,000 new contacts, with the write of the whole contact state.
// Each size is timed with vitest's bench (whole iteration, batch included) and once more as the
// median of the save alone, printed with the ratio.
//   cd ui && npx vitest bench --run --root .. --config ui/vite.config.ts bench/delivery-persist
import { afterAll, bench, describe } from 'vitest';
import { BATCH_SIZE, openBatchSaveBench, timeContactImport, type BatchSaveBench } from '../ui/testpages/deliveryBench';

const medians = new Map<number, number>();

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

describe(`save one batch of ${BATCH_SIZE} into a report`, () => {
  for (const count of [1_000, 50_000]) {
    let opened: BatchSaveBench | undefined;
    const times: number[] = [];
    bench(
      `${count} records`,
      async () => {
        times.push((await opened!.saveNextBatch()).ms);
      },
      {
        time: 4000,
        async setup() {
          if (opened) return;
          opened = await openBatchSaveBench(count);
          await opened.saveNextBatch();
        },
        async teardown() {
          if (times.length > 0) medians.set(count, median(times));
        },
      },
    );
  }
});

let importFigures: Awaited<ReturnType<typeof timeContactImport>> | undefined;

describe('import contacts', () => {
  bench(
    '50,000 new contacts',
    async () => {
      importFigures = await timeContactImport(50_000);
    },
    { iterations: 5, time: 0 },
  );
});

afterAll(() => {
  const small = medians.get(1_000);
  const large = medians.get(50_000);
  if (small !== undefined && large !== undefined) {
    console.log(`save of one batch, median: 1,000 records ${small.toFixed(2)} ms, 50,000 records ${large.toFixed(2)} ms, ratio ${(large / small).toFixed(2)}`);
  }
  if (importFigures) {
    console.log(
      `import of ${importFigures.contacts} contacts: ${importFigures.importMs.toFixed(1)} ms, then its save ${importFigures.saveMs.toFixed(1)} ms; persisted: ${importFigures.persisted}`,
    );
  }
});
