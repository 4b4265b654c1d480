// Test page: the application as it starts (the same interface as index.html), watched from the
// first moment (launchWatch.ts), for the start-up benchmark:
//   figures(): first contentful paint, the longest gap of the page's thread and the long tasks,
//     when the stored reports' summaries were in place, when every summary was complete;
//   loadReport(campaignId): reads a stored report's records as opening its report does (ms).

import { watch } from './launchWatch';
import '../shell/main';
import { useDeliveryReportsStore } from '../delivery/deliveryReportsStore';
let hydratedAt: number | null = null;
let summariesAt: number | null = null;
void useDeliveryReportsStore.persist.whenHydrated().then(() => {
  hydratedAt = performance.now();
  return useDeliveryReportsStore.getState().whenSummariesComplete().then(() => (summariesAt = performance.now()));
});

// Reads the records of a stored report, for the figures of its full report.
const readReport = (campaignId: string) => useDeliveryReportsStore.getState().loadReport(campaignId);

function paint(name: string): number | null {
  const entry = performance.getEntriesByType('paint').find((each) => each.name === name);
  return entry ? entry.startTime : null;
}

const api = {
  async figures() {
    return {
      firstPaint: paint('first-paint'),
      firstContentfulPaint: paint('first-contentful-paint'),
      watchStartedAt: watch.startedAt,
      maxGapMs: watch.maxGapMs,
      gaps: watch.gaps,
      longTaskSupported: watch.longTaskSupported,
      longTasks: watch.longTasks,
      reportsHydratedAt: hydratedAt,
      summariesCompleteAt: summariesAt,
      summaries: Object.keys(useDeliveryReportsStore.getState().summaries).length,
      loadedReports: Object.keys(useDeliveryReportsStore.getState().reports).length,
      now: performance.now(),
    };
  },
  async loadReport(campaignId: string) {
    const gapBefore = watch.maxGapMs;
    watch.maxGapMs = 0;
    const gapsBefore = watch.gaps.length;
    const started = performance.now();
    const report = await readReport(campaignId);
    const ms = performance.now() - started;
    // The watch sees a gap when its next timer runs: a moment after the read.
    await new Promise((resolve) => setTimeout(resolve, 50));
    const maxGapMs = watch.maxGapMs;
    watch.maxGapMs = Math.max(gapBefore, maxGapMs);
    // Gaps over 50 ms meanwhile: "<start from the read's start> ms: <length> ms".
    const gaps = watch.gaps.slice(gapsBefore).map(([at, gap]) => `${Math.round(at - started).toFixed(0)} ms: ${gap.toFixed(0)} ms`);
    return { ms, records: report?.records.length ?? 0, maxGapMs, gaps };
  },
  async campaignIds() {
    return Object.keys(useDeliveryReportsStore.getState().summaries);
  },
};

(window as unknown as { velmoraTest: typeof api }).velmoraTest = api;
