// Waiting for the next rendering update while a recipient's PDF is drawn.
//
// The drawing frame lies outside the viewport, where the web engine may throttle the frame's own
// animation frames to one every ten seconds (measured in the application's web view when several
// PDFs are drawn at once), and a hidden or minimised window runs no animation frames at all. So the
// wait ends at the first animation frame of the frame or of the page that holds it, and after a
// short fallback time when neither comes.

export const RENDERING_UPDATE_FALLBACK_MS = 100;

export interface AnimationFrameSource {
  requestAnimationFrame(callback: FrameRequestCallback): number;
  cancelAnimationFrame(handle: number): void;
}

export function nextRenderingUpdate(
  views: ReadonlyArray<AnimationFrameSource | null | undefined>,
  fallbackMs: number = RENDERING_UPDATE_FALLBACK_MS,
): Promise<void> {
  return new Promise((resolve) => {
    const cancels: Array<() => void> = [];
    let settled = false;
    const finish = () => {
      if (settled) return;
      settled = true;
      for (const cancel of cancels) cancel();
      resolve();
    };
    const timer = setTimeout(finish, fallbackMs);
    cancels.push(() => clearTimeout(timer));
    for (const view of views) {
      if (!view || typeof view.requestAnimationFrame !== 'function') continue;
      const handle = view.requestAnimationFrame(() => finish());
      cancels.push(() => view.cancelAnimationFrame?.(handle));
    }
  });
}
