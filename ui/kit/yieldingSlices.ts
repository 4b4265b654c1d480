// Long passes over many items, cut into slices with a turn of the page's event loop between
// them, so that no single task holds the page for long.

export const SLICE_BUDGET_MS = 24;

// Resolves in the next task (a message-channel turn: timers are throttled when nested).
export function nextTurn(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof MessageChannel === 'undefined') {
      setTimeout(resolve, 0);
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Calls `each` for every item in order, yielding to the page whenever a slice has run for
// `budgetMs`. Stops early (resolving false) once `cancelled` says so.
export async function forEachInSlices<T>(
  items: readonly T[],
  each: (item: T, index: number) => void,
  { budgetMs = SLICE_BUDGET_MS, cancelled = () => false }: { budgetMs?: number; cancelled?: () => boolean } = {},
): Promise<boolean> {
  let sliceStart = performance.now();
  for (let index = 0; index < items.length; index += 1) {
    each(items[index], index);
    // The clock is read every few items only: reading it costs more than a cheap step.
    if ((index & 63) === 63 && performance.now() - sliceStart >= budgetMs) {
      await nextTurn();
      if (cancelled()) return false;
      sliceStart = performance.now();
    }
  }
  return true;
}
