// Personalised PDF attachments: the recipient's HTML drawn into A4 pages and handed to the core,
// which writes the file into its own temporary directory; the file is removed again after the send
// attempt.
//
// The HTML carries content from imported files and contacts, so it is never put into the
// application's own page: it is drawn inside a frame of its own whose first element is a policy
// that lets no script of the HTML run (the drawing library's callbacks still work there).

import type { PickedEmailAttachment } from '../../templateDomain';
import { invoke } from '../../platform/bridge';
import { cleanPdfFileName } from './pdfFileName';
import { drawPdfPages, type PdfPageWriter, type RasterImage } from './pdfPages';
import { dropUndrawableBackgrounds, nextRenderingUpdate } from '../../platform/pdfDrawing';

export const PDF_FRAME_POLICY =
  '<meta http-equiv="Content-Security-Policy" content="script-src \'none\'; object-src \'none\'; frame-src \'none\'; base-uri \'none\'; form-action \'none\'">';
export const PDF_FRAME_SANDBOX = 'allow-same-origin allow-scripts';
export const RENDER_ROOT_CLASS = 'velmora-generated-pdf-render-root';
export const PAGE_PIXEL_WIDTH = 794;
const PAGE_PIXEL_HEIGHT = 1123;
const IMAGE_WAIT_MS = 5000;

export const EMPTY_HTML_MESSAGE = 'Cannot generate a PDF from an empty HTML template.';
export const EMPTY_RENDER_MESSAGE = 'The HTML template produced an empty PDF render.';

const ROOT_STYLE: Record<string, string> = {
  position: 'fixed',
  left: '-100000px',
  top: '0',
  width: `${PAGE_PIXEL_WIDTH}px`,
  'min-height': `${PAGE_PIXEL_HEIGHT}px`,
  padding: '0',
  margin: '0',
  background: '#ffffff',
  color: '#111111',
  overflow: 'visible',
  'z-index': '-2147483647',
  'pointer-events': 'none',
};

export interface RasterOptions {
  backgroundColor: string;
  scale: number;
  useCORS: boolean;
  logging: boolean;
  windowWidth: number;
}

export interface PdfAttachmentRendererOptions {
  // Draws the element into a raster (html2canvas by default).
  rasterize?: (element: HTMLElement, options: RasterOptions) => Promise<RasterImage>;
  // Makes the PDF from the raster (jsPDF by default).
  writePdf?: (raster: RasterImage) => Promise<Uint8Array>;
  // Calls a command of the core.
  invoke?: <T>(cmd: string, args: Record<string, unknown>) => Promise<T>;
  // The document the drawing frame is added to.
  document?: Document;
}

async function defaultRasterize(element: HTMLElement, options: RasterOptions): Promise<RasterImage> {
  const { default: html2canvas } = await import('html2canvas');
  return html2canvas(element, options);
}

export async function writeA4Pdf(raster: RasterImage): Promise<Uint8Array> {
  const { jsPDF } = await import('jspdf');
  const pdf = new jsPDF({ orientation: 'portrait', unit: 'pt', format: 'a4', compress: true });
  const writer: PdfPageWriter = {
    pageWidth: () => pdf.internal.pageSize.getWidth(),
    pageHeight: () => pdf.internal.pageSize.getHeight(),
    addPage: () => void pdf.addPage(),
    addJpeg: (data, y, width, height) => void pdf.addImage(data, 'JPEG', 0, y, width, height, undefined, 'FAST'),
  };
  drawPdfPages(writer, raster);
  return new Uint8Array(pdf.output('arraybuffer'));
}

function imageSettled(image: HTMLImageElement): Promise<void> {
  if (image.complete) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(done, IMAGE_WAIT_MS);
    image.addEventListener('load', done, { once: true });
    image.addEventListener('error', done, { once: true });
  });
}

// A hidden, sandboxed frame whose document is ready to take the HTML.
async function openDrawingFrame(owner: Document): Promise<HTMLIFrameElement> {
  const frame = owner.createElement('iframe');
  frame.setAttribute('sandbox', PDF_FRAME_SANDBOX);
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.style.cssText = `position:fixed;left:-100000px;top:0;width:${PAGE_PIXEL_WIDTH}px;height:${PAGE_PIXEL_HEIGHT}px;border:0;pointer-events:none;`;
  frame.srcdoc = `${PDF_FRAME_POLICY}<meta charset="utf-8"><style>html,body{margin:0;padding:0;background:#ffffff}</style><body></body>`;
  const loaded = new Promise<void>((resolve) => frame.addEventListener('load', () => resolve(), { once: true }));
  owner.body.appendChild(frame);
  await loaded;
  return frame;
}

export class PdfAttachmentRenderer {
  private readonly rasterize: NonNullable<PdfAttachmentRendererOptions['rasterize']>;
  private readonly writePdf: NonNullable<PdfAttachmentRendererOptions['writePdf']>;
  private readonly call: NonNullable<PdfAttachmentRendererOptions['invoke']>;
  private readonly owner: Document | undefined;

  constructor(options: PdfAttachmentRendererOptions = {}) {
    this.rasterize = options.rasterize ?? defaultRasterize;
    this.writePdf = options.writePdf ?? writeA4Pdf;
    this.call = options.invoke ?? invoke;
    this.owner = options.document;
  }

  private async renderBytes(html: string): Promise<Uint8Array> {
    const owner = this.owner ?? document;
    const frame = await openDrawingFrame(owner);
    try {
      const frameDocument = frame.contentDocument;
      if (!frameDocument?.body) throw new Error('The PDF drawing frame could not be opened.');
      const root = frameDocument.createElement('div');
      root.className = RENDER_ROOT_CLASS;
      for (const [property, value] of Object.entries(ROOT_STYLE)) root.style.setProperty(property, value);
      root.innerHTML = html;
      frameDocument.body.appendChild(root);

      try {
        await frameDocument.fonts?.ready;
      } catch {
        // Fonts that fail to load are drawn with fallbacks.
      }
      await Promise.all(Array.from(root.querySelectorAll('img'), imageSettled));
      await dropUndrawableBackgrounds(root);
      const views = [frame.contentWindow, owner.defaultView];
      await nextRenderingUpdate(views);
      await nextRenderingUpdate(views);

      const raster = await this.rasterize(root, {
        backgroundColor: '#ffffff',
        scale: 1.5,
        useCORS: true,
        logging: false,
        windowWidth: PAGE_PIXEL_WIDTH,
      });
      if (!(raster.width > 0) || !(raster.height > 0)) throw new Error(EMPTY_RENDER_MESSAGE);
      return await this.writePdf(raster);
    } finally {
      frame.remove();
    }
  }

  async createPdfAttachment(html: string, fileName: string): Promise<PickedEmailAttachment> {
    if (typeof html !== 'string' || html.trim() === '') throw new Error(EMPTY_HTML_MESSAGE);
    const name = cleanPdfFileName(typeof fileName === 'string' ? fileName : '');
    const bytes = await this.renderBytes(html);
    return this.call<PickedEmailAttachment>('write_generated_pdf_attachment', { input: { fileName: name, bytes: Array.from(bytes) } });
  }

  async removePdfAttachment(attachment: PickedEmailAttachment | null | undefined): Promise<void> {
    if (!attachment?.path) return;
    try {
      await this.call('remove_generated_pdf_attachment', { path: attachment.path });
    } catch (error) {
      console.warn('[Velmora PDF] Temporary generated PDF cleanup failed.', error);
    }
  }
}

export const pdfAttachmentRenderer = new PdfAttachmentRenderer();
