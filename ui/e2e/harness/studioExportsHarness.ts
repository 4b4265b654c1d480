// A page that runs the studio's exports in the browser for the page tests, with the real
// renderer, PDF writer and download mechanism.
import { createDefaultStudioDocument, createStudioBlock } from '../../studio/model';
import type { StudioDocument } from '../../studio/model';
import { exportStudioPdf, downloadStudioHtml } from '../../studio/render';
import { buildStudioExportPackage } from '../../studio/export';

declare global {
  interface Window {
    studioExports: {
      defaultDocument: () => StudioDocument;
      textBlock: (content: string) => ReturnType<typeof createStudioBlock>;
      imageBlock: (src: string) => ReturnType<typeof createStudioBlock>;
      pdf: (document: StudioDocument) => Promise<{ fileName: string; size: number; pages?: number }>;
      zip: (document: StudioDocument) => { fileName: string; size: number };
      html: (document: StudioDocument) => { fileName: string; size: number };
      framesLeft: () => number;
    };
  }
}

window.studioExports = {
  defaultDocument: createDefaultStudioDocument,
  textBlock: (content) => ({ ...createStudioBlock('text'), content }),
  imageBlock: (src) => ({ ...createStudioBlock('image'), src }),
  pdf: (document) => exportStudioPdf(document),
  zip: (document) => buildStudioExportPackage(document),
  html: (document) => downloadStudioHtml(document),
  framesLeft: () => document.querySelectorAll('iframe').length,
};
document.title = 'Studio exports ready';
