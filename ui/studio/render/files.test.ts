import { describe, expect, it, vi } from 'vitest';
import { createDefaultStudioDocument } from '../model/blocks';
import { formatStudioFileSize, studioFileSlug, studioPdfFileName } from './files';
import { exportStudioPdf, layStudioPdfPages, studioPdfRenderWidth, STUDIO_PDF_RENDER_FAILED, type StudioRasterOptions } from './pdf';

describe('file names and sizes', () => {
  it.each([
    ['Spring Sale!', 'spring-sale', 'Spring-Sale.pdf'],
    ['  ***  ', 'email-template', 'email-design.pdf'],
    ['Été 2026 — Launch', 't-2026-launch', 't-2026-Launch.pdf'],
  ])('%j is saved as %s and %s', (name, slug, pdf) => {
    expect(studioFileSlug(name, 'email-template')).toBe(slug);
    expect(studioPdfFileName(name)).toBe(pdf);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 104858, '5.1 MB'],
  ])('formats %d bytes as %s', (bytes, text) => {
    expect(formatStudioFileSize(bytes)).toBe(text);
  });
});

describe('PDF pages', () => {
  it.each([
    [1200, 5],
    [277, 1],
    [278, 2],
    [10, 1],
  ])('a design %d mm tall fills %d A4 pages', (height, pages) => {
    const placed: number[] = [];
    let added = 0;
    const count = layStudioPdfPages({ addPage: () => (added += 1), addJpeg: (_d, _x, y) => placed.push(y) }, 'img', 190, height, 277);
    expect(count).toBe(pages);
    expect(added).toBe(pages - 1);
    expect(placed).toEqual(Array.from({ length: pages }, (_, index) => 10 - index * 277));
  });

  it.each([[0, 640], [undefined, 640], [200, 320], [700, 700]])('renders width %s at %d px', (width, px) => {
    expect(studioPdfRenderWidth(width)).toBe(px);
  });

  it('fails an empty rendering with its message and removes the render frame', async () => {
    const frames = () => document.querySelectorAll('iframe').length;
    const download = vi.fn();
    // jsdom does not load srcdoc frames; fire the load event as a browser would.
    const observer = new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) if (node instanceof HTMLIFrameElement) {
        node.contentDocument!.body.innerHTML = new DOMParser().parseFromString(node.srcdoc, 'text/html').body.innerHTML;
        node.dispatchEvent(new Event('load'));
      }
    });
    observer.observe(document.body, { childList: true });
    const rasterize = vi.fn(async (element: HTMLElement, _options: StudioRasterOptions) => {
      expect(element.id).toBe('studio-pdf-render-root');
      expect(element.innerHTML).toContain('studio-email-column');
      return { width: 0, height: 100, toDataURL: () => '' };
    });
    const studioDocument = createDefaultStudioDocument();
    studioDocument.blocks[0].children.shift();
    await expect(exportStudioPdf(studioDocument, { rasterize, download, devicePixelRatio: 3 })).rejects.toThrow(STUDIO_PDF_RENDER_FAILED);
    observer.disconnect();
    expect(rasterize.mock.calls[0][1]).toMatchObject({ scale: 2, backgroundColor: '#ffffff', useCORS: true, logging: false });
    expect(download).not.toHaveBeenCalled();
    expect(frames()).toBe(0);
  });

  it('never waits on animation frames that do not come (an off-screen frame, a hidden window)', async () => {
    const never = () => 0;
    const pageFrames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(never);
    const observer = new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) if (node instanceof HTMLIFrameElement) {
        node.contentDocument!.body.innerHTML = new DOMParser().parseFromString(node.srcdoc, 'text/html').body.innerHTML;
        (node.contentWindow as Window).requestAnimationFrame = never;
        node.dispatchEvent(new Event('load'));
      }
    });
    observer.observe(document.body, { childList: true });
    const rasterize = vi.fn(async () => ({ width: 0, height: 100, toDataURL: () => '' }));
    const studioDocument = createDefaultStudioDocument();
    studioDocument.blocks[0].children.shift();
    const started = Date.now();
    await expect(exportStudioPdf(studioDocument, { rasterize, download: vi.fn() })).rejects.toThrow(STUDIO_PDF_RENDER_FAILED);
    observer.disconnect();
    pageFrames.mockRestore();
    expect(rasterize).toHaveBeenCalledTimes(1);
    expect(Date.now() - started).toBeLessThan(3000);
  });
});
