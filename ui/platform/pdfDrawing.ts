// Drawing HTML into a PDF in a hidden frame (a recipient's PDF attachment, the studio's PDF proof).
//
// Waiting for the next rendering update: the drawing frame lies outside the viewport, where the web engine may throttle the frame's own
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

const IMAGE_CHECK_MS = 5000;

// The url(...) addresses of a computed background-image value.
export function backgroundImageUrls(value: string): string[] {
  const urls: string[] = [];
  for (const match of value.matchAll(/url\(\s*(["']?)(.*?)\1\s*\)/g)) if (match[2]) urls.push(match[2]);
  return urls;
}

async function decodes(view: Window & typeof globalThis, url: string, cache: Map<string, Promise<boolean>>): Promise<boolean> {
  let known = cache.get(url);
  if (!known) {
    known = new Promise<boolean>((resolve) => {
      const image = new view.Image();
      const timer = setTimeout(() => resolve(false), IMAGE_CHECK_MS);
      image.decoding = 'sync';
      image.src = url;
      image.decode().then(
        () => {
          clearTimeout(timer);
          resolve(image.naturalWidth > 0 && image.naturalHeight > 0);
        },
        () => {
          clearTimeout(timer);
          resolve(false);
        },
      );
    });
    cache.set(url, known);
  }
  return known;
}

// A background image whose data cannot be decoded (damaged bytes in a data URL, an address that
// serves no picture) makes the HTML-to-image drawing fail as a whole ("The object is in an invalid
// state."). Such backgrounds are taken off their elements (the rest of the background stays),
// so the PDF is made without them. Answers how many elements lost a background.
export async function dropUndrawableBackgrounds(root: HTMLElement): Promise<number> {
  const view = root.ownerDocument.defaultView as (Window & typeof globalThis) | null;
  if (!view || typeof view.Image !== 'function') return 0;
  const cache = new Map<string, Promise<boolean>>();
  const elements = [root, ...Array.from(root.querySelectorAll<HTMLElement>('*'))];
  let dropped = 0;
  await Promise.all(
    elements.map(async (element) => {
      const urls = backgroundImageUrls(view.getComputedStyle(element).backgroundImage || '');
      if (urls.length === 0) return;
      const results = await Promise.all(urls.map((url) => decodes(view, url, cache)));
      if (results.every(Boolean)) return;
      element.style.setProperty('background-image', 'none', 'important');
      dropped += 1;
    }),
  );
  return dropped;
}
