import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  EMPTY_HTML_MESSAGE,
  EMPTY_RENDER_MESSAGE,
  PdfAttachmentRenderer,
  PDF_FRAME_POLICY,
  RENDER_ROOT_CLASS,
  writeA4Pdf,
  type PdfAttachmentRendererOptions,
} from './pdfAttachmentRenderer';
import { cleanPdfFileName } from './pdfFileName';
import { drawPdfPages, pdfPageLayout, type PdfPageWriter } from './pdfPages';

describe('cleanPdfFileName', () => {
  it.each([
    ['Offer: 2025/Q1', 'Offer_ 2025_Q1.pdf'],
    ['   ', 'Velmora-document.pdf'],
    ['Report.PDF', 'Report.PDF'],
    ['a<b>c"d\\e|f?g*h', 'a_b_c_d_e_f_g_h.pdf'],
    // Tabs and line feeds are control characters: replaced before blanks are folded.
    ['tab\there\u0001', 'tab_here_.pdf'],
    ['many   \n  blanks', 'many _ blanks.pdf'],
    ['many   blanks', 'many blanks.pdf'],
    ['x'.repeat(130), `${'x'.repeat(120)}.pdf`],
  ])('%j becomes %j', (name, cleaned) => {
    expect(cleanPdfFileName(name)).toBe(cleaned);
  });
});

describe('pdf pages', () => {
  // A4 in points.
  const W = 595.28;
  const H = 841.89;
  it.each([
    ['shorter than a page', 1191, 1000, [0]],
    ['exactly one page', 1000, (1000 * H) / W, [0]],
    ['a little over one page', 1000, 1500, [0, -H]],
    ['three and a half pages', 600, 3000, [0, -H, -2 * H, -3 * H]],
  ])('%s', (_, width, height, offsets) => {
    const layout = pdfPageLayout(width, height, W, H);
    expect(layout.offsets).toHaveLength(offsets.length);
    layout.offsets.forEach((offset, index) => expect(offset).toBeCloseTo(offsets[index]));
    expect(layout.imageWidth).toBe(W);
    expect(layout.imageHeight).toBeCloseTo((height * W) / width);
  });

  it('encodes the raster once and places it on each page at the next slice', () => {
    const calls: string[] = [];
    const writer: PdfPageWriter = {
      pageWidth: () => 100,
      pageHeight: () => 150,
      addPage: () => void calls.push('page'),
      addJpeg: (data, y, width, height) => void calls.push(`${data}@${y}:${width}x${height}`),
    };
    const toDataURL = vi.fn(() => 'jpeg');
    expect(drawPdfPages(writer, { width: 200, height: 700, toDataURL })).toBe(3);
    expect(toDataURL).toHaveBeenCalledOnce();
    expect(toDataURL).toHaveBeenCalledWith('image/jpeg', 0.92);
    expect(calls).toEqual(['jpeg@0:100x350', 'page', 'jpeg@-150:100x350', 'page', 'jpeg@-300:100x350']);
  });
});

describe('writeA4Pdf', () => {
  // The header of a 16 x 16 JPEG: enough for the writer, which embeds JPEG data as it is.
  const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 0xff, 0xd9]);
  const raster = (width: number, height: number) => ({ width, height, toDataURL: () => `data:image/jpeg;base64,${jpeg.toString('base64')}` });

  it.each([
    [1191, 1000, 1],
    [600, 3000, 4],
  ])('a %i x %i raster gives a PDF of %i A4 pages', async (width, height, pages) => {
    const text = new TextDecoder('latin1').decode(await writeA4Pdf(raster(width, height)));
    expect(text.startsWith('%PDF-')).toBe(true);
    expect(text.match(/\/Type \/Page\b/g)).toHaveLength(pages);
    expect(text).toMatch(/\/MediaBox \[0 0 595\.2\d* 841\.8\d*\]/);
  });
});

describe('PdfAttachmentRenderer', () => {
  afterEach(() => vi.restoreAllMocks());

  function renderer(overrides: PdfAttachmentRendererOptions = {}) {
    const seen: { frame?: HTMLIFrameElement; root?: HTMLElement; rootHtml?: string; inAppPage?: boolean } = {};
    const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      void args;
      if (cmd === 'write_generated_pdf_attachment') return { id: 'u', name: 'n', path: '/tmp/velmora-generated-attachments/u-n', size: 3, contentType: 'application/pdf' };
      return null;
    });
    const options: PdfAttachmentRendererOptions = {
      rasterize: async (element) => {
        seen.frame = document.querySelector('iframe') ?? undefined;
        seen.root = element;
        seen.rootHtml = element.innerHTML;
        seen.inAppPage = document.contains(element);
        return { width: 1191, height: 1684, toDataURL: () => 'jpeg' };
      },
      writePdf: async () => new Uint8Array([37, 80, 68]),
      invoke: invoke as unknown as PdfAttachmentRendererOptions['invoke'],
      ...overrides,
    };
    return { pdf: new PdfAttachmentRenderer(options), seen, invoke };
  }

  it('draws the HTML inside a sandboxed frame with a script-blocking policy first, then writes the bytes', async () => {
    const { pdf, seen, invoke } = renderer();
    const html = '<p>Hello</p><img src="data:," onerror="parent.hacked = true">';
    const attachment = await pdf.createPdfAttachment(html, 'Offer: 2025/Q1');
    expect(attachment.path).toBe('/tmp/velmora-generated-attachments/u-n');
    expect(seen.frame?.getAttribute('sandbox')).toBe('allow-same-origin allow-scripts');
    expect(seen.frame?.srcdoc.startsWith(PDF_FRAME_POLICY)).toBe(true);
    expect(PDF_FRAME_POLICY).toContain("script-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'");
    expect(seen.inAppPage).toBe(false);
    expect(seen.root?.ownerDocument).toBe(seen.frame?.contentDocument);
    expect(seen.root?.className).toBe(RENDER_ROOT_CLASS);
    expect(seen.root?.style.width).toBe('794px');
    expect(seen.root?.style.left).toBe('-100000px');
    expect(seen.rootHtml).toContain('<p>Hello</p>');
    expect(document.querySelector('iframe')).toBeNull();
    expect(document.querySelector(`.${RENDER_ROOT_CLASS}`)).toBeNull();
    expect(invoke).toHaveBeenCalledWith('write_generated_pdf_attachment', { input: { fileName: 'Offer_ 2025_Q1.pdf', bytes: [37, 80, 68] } });
  });

  it.each([
    ['blank HTML', '  \n', {}, EMPTY_HTML_MESSAGE],
    ['an empty raster', '<p>x</p>', { rasterize: async () => ({ width: 0, height: 10, toDataURL: () => '' }) }, EMPTY_RENDER_MESSAGE],
    ['a failing raster', '<p>x</p>', { rasterize: async () => Promise.reject(new Error('canvas tainted')) }, 'canvas tainted'],
    [
      'a rejected write',
      '<p>x</p>',
      { invoke: (async () => Promise.reject(new Error('Generated PDF is empty.'))) as PdfAttachmentRendererOptions['invoke'] },
      'Generated PDF is empty.',
    ],
  ])('fails on %s and leaves no frame behind', async (_, html, overrides, message) => {
    const { pdf } = renderer(overrides as PdfAttachmentRendererOptions);
    await expect(pdf.createPdfAttachment(html, 'a')).rejects.toThrow(message);
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('removes a written file through the core and only warns when that fails', async () => {
    const { pdf, invoke } = renderer();
    await pdf.removePdfAttachment(null);
    await pdf.removePdfAttachment({ id: 'x', name: 'x', path: '', size: 0, contentType: 'application/pdf' });
    expect(invoke).not.toHaveBeenCalled();
    await pdf.removePdfAttachment({ id: 'x', name: 'x', path: '/tmp/x.pdf', size: 1, contentType: 'application/pdf' });
    expect(invoke).toHaveBeenCalledWith('remove_generated_pdf_attachment', { path: '/tmp/x.pdf' });

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = new PdfAttachmentRenderer({ invoke: (async () => Promise.reject(new Error('Refusing'))) as PdfAttachmentRendererOptions['invoke'] });
    await expect(failing.removePdfAttachment({ id: 'x', name: 'x', path: '/etc/passwd', size: 1, contentType: 'application/pdf' })).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('[Velmora PDF] Temporary generated PDF cleanup failed.', expect.any(Error));
  });
});
