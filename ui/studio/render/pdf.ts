// The paginated A4 proof of a design: the e-mail HTML is drawn once into one tall image, and each
// page shows a window of it.
//
// The HTML is drawn inside a hidden frame rather than in the application's own page: the design
// may come from an imported file, and nothing from it enters the application's document. The
// frame's own policy keeps any script inert while the renderer's callbacks run.

import type { StudioDocument } from '../model/types';
import { downloadStudioFile, STUDIO_MEDIA_TYPES, studioPdfFileName, type StudioExportResult } from './files';
import { dropUndrawableBackgrounds, nextRenderingUpdate } from '../../platform/pdfDrawing';
import { renderStudioHtml } from './html';

export const STUDIO_PDF_RENDER_FAILED = 'The email design could not be rendered for PDF export.';
export const STUDIO_PDF_ROOT_ID = 'studio-pdf-render-root';
const IMAGE_WAIT_MS = 5000;
const MARGIN_MM = 10;
const FRAME_POLICY =
  '<meta http-equiv="Content-Security-Policy" content="script-src \'none\'; object-src \'none\'; frame-src \'none\'; base-uri \'none\'; form-action \'none\'">';

export interface StudioRaster {
  width: number;
  height: number;
  toDataURL(type: string, quality: number): string;
}

export interface StudioRasterOptions {
  backgroundColor: string;
  scale: number;
  useCORS: boolean;
  allowTaint: boolean;
  logging: boolean;
  width: number;
  height: number;
  windowWidth: number;
  windowHeight: number;
}

export interface StudioPdfPage {
  addPage(): void;
  addJpeg(data: string, x: number, y: number, width: number, height: number): void;
}

export interface StudioPdfWriter extends StudioPdfPage {
  pageWidth: number;
  pageHeight: number;
  bytes(): Uint8Array;
}

export interface StudioPdfDeps {
  rasterize: (element: HTMLElement, options: StudioRasterOptions) => Promise<StudioRaster>;
  createPdf: () => Promise<StudioPdfWriter>;
  download: (bytes: Uint8Array, mediaType: string, fileName: string) => StudioExportResult;
  devicePixelRatio?: number;
}

async function html2canvasRaster(element: HTMLElement, options: StudioRasterOptions): Promise<StudioRaster> {
  const { default: html2canvas } = await import('html2canvas');
  return html2canvas(element, options);
}

async function jsPdfWriter(): Promise<StudioPdfWriter> {
  const { jsPDF } = await import('jspdf');
  const pdf = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4', compress: true });
  return {
    pageWidth: pdf.internal.pageSize.getWidth(),
    pageHeight: pdf.internal.pageSize.getHeight(),
    addPage: () => void pdf.addPage(),
    addJpeg: (data, x, y, width, height) => void pdf.addImage(data, 'JPEG', x, y, width, height, undefined, 'FAST'),
    bytes: () => new Uint8Array(pdf.output('arraybuffer')),
  };
}

const defaultDeps: StudioPdfDeps = {
  rasterize: html2canvasRaster,
  createPdf: jsPdfWriter,
  download: (bytes, mediaType, fileName) => downloadStudioFile(bytes, mediaType, fileName),
};

// Places the image on pages: each page shows the next window of (page height - 2 margins) mm.
export function layStudioPdfPages(page: StudioPdfPage, image: string, contentWidth: number, imageHeight: number, windowHeight: number): number {
  let offset = 0;
  let pages = 0;
  while (offset < imageHeight) {
    if (pages > 0) page.addPage();
    page.addJpeg(image, MARGIN_MM, MARGIN_MM - offset, contentWidth, imageHeight);
    offset += windowHeight;
    pages += 1;
  }
  return pages;
}

export function studioPdfRenderWidth(width: number | undefined): number {
  const base = typeof width === 'number' && Number.isFinite(width) && width !== 0 ? width : 640;
  return Math.max(320, base);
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

// The hidden frame holding the render root: the body of the e-mail HTML with its style rules first.
async function openRenderFrame(studioDocument: StudioDocument): Promise<{ frame: HTMLIFrameElement; root: HTMLElement }> {
  const width = studioPdfRenderWidth(studioDocument.settings.width);
  const parsed = new DOMParser().parseFromString(renderStudioHtml(studioDocument), 'text/html');
  const styles = [...parsed.head.querySelectorAll('style')].map((style) => style.outerHTML).join('');
  // Pictures are asked for with anonymous cross-origin access from the start, so they can be drawn.
  for (const image of parsed.body.querySelectorAll('img')) image.setAttribute('crossorigin', 'anonymous');
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-same-origin allow-scripts');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.style.cssText = `position:fixed;left:-100000px;top:0;width:${width}px;height:800px;border:0;z-index:-1;pointer-events:none;`;
  frame.srcdoc =
    `${FRAME_POLICY}<meta charset="utf-8"><style>html,body{margin:0;padding:0;background:#ffffff}</style>` +
    `<body><div id="${STUDIO_PDF_ROOT_ID}" aria-hidden="true" style="width:${width}px;background:#ffffff;pointer-events:none">` +
    `${styles}${parsed.body.innerHTML}</div></body>`;
  const loaded = new Promise<void>((resolve) => frame.addEventListener('load', () => resolve(), { once: true }));
  document.body.appendChild(frame);
  await loaded;
  const root = frame.contentDocument?.getElementById(STUDIO_PDF_ROOT_ID);
  if (!root) {
    frame.remove();
    throw new Error(STUDIO_PDF_RENDER_FAILED);
  }
  return { frame, root };
}

export async function exportStudioPdf(studioDocument: StudioDocument, deps: Partial<StudioPdfDeps> = {}): Promise<StudioExportResult> {
  const use: StudioPdfDeps = { ...defaultDeps, ...deps };
  const fileName = studioPdfFileName(studioDocument.name);
  const { frame, root } = await openRenderFrame(studioDocument);
  try {
    await Promise.all([...root.querySelectorAll('img')].map(imageSettled));
    await dropUndrawableBackgrounds(root);
    // The frame lies outside the viewport, where its animation frames may be throttled to one in
    // ten seconds (and a hidden window runs none): the page's frames and a fallback time count too.
    const views = [frame.contentWindow, window];
    await nextRenderingUpdate(views);
    await nextRenderingUpdate(views);
    frame.style.height = `${Math.max(1, root.scrollHeight)}px`;
    const ratio = use.devicePixelRatio ?? (typeof window.devicePixelRatio === 'number' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1);
    const raster = await use.rasterize(root, {
      backgroundColor: '#ffffff',
      scale: Math.min(2, Math.max(1, ratio)),
      useCORS: true,
      allowTaint: false,
      logging: false,
      width: root.scrollWidth,
      height: root.scrollHeight,
      windowWidth: root.scrollWidth,
      windowHeight: root.scrollHeight,
    });
    if (!raster.width || !raster.height) throw new Error(STUDIO_PDF_RENDER_FAILED);
    const pdf = await use.createPdf();
    const contentWidth = pdf.pageWidth - 2 * MARGIN_MM;
    const windowHeight = pdf.pageHeight - 2 * MARGIN_MM;
    const imageHeight = (raster.height * contentWidth) / raster.width;
    const pages = layStudioPdfPages(pdf, raster.toDataURL('image/jpeg', 0.94), contentWidth, imageHeight, windowHeight);
    const bytes = pdf.bytes();
    const result = use.download(bytes, STUDIO_MEDIA_TYPES.pdf, fileName);
    return { fileName, size: bytes.byteLength || result.size, pages };
  } finally {
    frame.remove();
  }
}
