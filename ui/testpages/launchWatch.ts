// Watches the page's thread from the moment the page's modules run, before the interface starts:
// a chain of zero-delay timers whose gaps show how long a task held the thread, and long tasks
// where the web view reports them. (The page allows no inline scripts.)

export interface LaunchWatch {
  maxGapMs: number;
  gaps: Array<[number, number]>;
  longTasks: Array<[number, number]>;
  longTaskSupported: boolean;
  stoppedAt: number | null;
  // When the watch began, from the page's navigation start.
  startedAt: number;
}

export const watch: LaunchWatch = { maxGapMs: 0, gaps: [], longTasks: [], longTaskSupported: false, stoppedAt: null, startedAt: performance.now() };
let last = performance.now();
function tick(): void {
  const now = performance.now();
  const gap = now - last;
  if (gap > watch.maxGapMs) watch.maxGapMs = gap;
  if (gap > 50) watch.gaps.push([Math.round(last), Math.round(gap)]);
  last = now;
  if (watch.stoppedAt === null) setTimeout(tick, 0);
}
setTimeout(tick, 0);
try {
  if (typeof PerformanceObserver !== 'undefined' && PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    watch.longTaskSupported = true;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) watch.longTasks.push([Math.round(entry.startTime), Math.round(entry.duration)]);
    }).observe({ type: 'longtask', buffered: true });
  }
} catch {
  watch.longTaskSupported = false;
}
