import { afterEach, describe, expect, it, vi } from 'vitest';
import { backgroundImageUrls, nextRenderingUpdate, RENDERING_UPDATE_FALLBACK_MS, type AnimationFrameSource } from './pdfDrawing';

// An animation frame source whose frames come only when the test says so (a throttled or
// hidden view never lets them come).
class Frames implements AnimationFrameSource {
  private next = 1;
  readonly waiting = new Map<number, FrameRequestCallback>();
  readonly cancelled: number[] = [];

  requestAnimationFrame(callback: FrameRequestCallback): number {
    const handle = this.next++;
    this.waiting.set(handle, callback);
    return handle;
  }

  cancelAnimationFrame(handle: number): void {
    this.cancelled.push(handle);
    this.waiting.delete(handle);
  }

  fire(): void {
    const callbacks = [...this.waiting.values()];
    this.waiting.clear();
    for (const callback of callbacks) callback(0);
  }
}

async function isSettled(promise: Promise<void>): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  await Promise.resolve();
  await Promise.resolve();
  return settled;
}

describe('nextRenderingUpdate', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['the page updates while the frame is throttled', 'page'],
    ['the frame updates while the page does not', 'frame'],
  ] as const)('ends when %s, before the fallback time', async (_, which) => {
    vi.useFakeTimers();
    const frame = new Frames();
    const page = new Frames();
    const update = nextRenderingUpdate([frame, page]);
    expect(await isSettled(update)).toBe(false);
    (which === 'page' ? page : frame).fire();
    expect(await isSettled(update)).toBe(true);
    // The other view's request and the fallback timer are given up.
    expect((which === 'page' ? frame : page).cancelled).toEqual([1]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ['no view runs animation frames (a hidden window)', () => [new Frames(), new Frames()]],
    ['there are no views', () => [null, undefined]],
  ])('ends after the fallback time when %s', async (_, views) => {
    vi.useFakeTimers();
    const given = views();
    const update = nextRenderingUpdate(given);
    await vi.advanceTimersByTimeAsync(RENDERING_UPDATE_FALLBACK_MS - 1);
    expect(await isSettled(update)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await isSettled(update)).toBe(true);
    for (const view of given) if (view) expect(view.waiting.size).toBe(0);
  });
});

describe('backgroundImageUrls', () => {
  it.each([
    ['none', []],
    ['url("data:image/png;base64,AA")', ['data:image/png;base64,AA']],
    ["url('a.png'), linear-gradient(red, blue), url(b.png)", ['a.png', 'b.png']],
    ['url( "spaced.png" )', ['spaced.png']],
  ])('%s', (value, urls) => {
    expect(backgroundImageUrls(value)).toEqual(urls);
  });
});
