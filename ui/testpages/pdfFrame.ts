// Test page: draws HTML into a generated PDF attachment with the real renderer (html2canvas and
// jsPDF in the real web view) and the real core, and reports whatever the HTML managed to do to
// the application's page meanwhile: a marker set on the top window or a message posted to it.
//
//   renderPdf(html, fileName)  the written attachment (or the error text), the marker and the messages
//   removePdf(attachment)      removes the written file through the core

import { pdfAttachmentRenderer } from '../campaignDomain/pdf/pdfAttachmentRenderer';
import type { PickedEmailAttachment } from '../templateDomain';

declare global {
  interface Window {
    velmoraMarker?: unknown;
  }
}

const messages: unknown[] = [];
window.addEventListener('message', (event) => messages.push(event.data));

const settle = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export interface PdfFrameOutcome {
  attachment: PickedEmailAttachment | null;
  error: string | null;
  marker: unknown;
  messages: unknown[];
  framesLeft: number;
}

async function renderPdf(html: string, fileName: string): Promise<PdfFrameOutcome> {
  messages.length = 0;
  delete window.velmoraMarker;
  let attachment: PickedEmailAttachment | null = null;
  let error: string | null = null;
  try {
    attachment = await pdfAttachmentRenderer.createPdfAttachment(html, fileName);
  } catch (reason) {
    error = reason instanceof Error ? reason.message : String(reason);
  }
  // Handlers of images that fail late, and timers the HTML may have set, get their chance.
  await settle(1000);
  return {
    attachment,
    error,
    marker: window.velmoraMarker ?? null,
    messages: [...messages],
    framesLeft: document.querySelectorAll('iframe').length,
  };
}

export interface PdfFrameTestApi {
  renderPdf(html: string, fileName: string): Promise<PdfFrameOutcome>;
  removePdf(attachment: PickedEmailAttachment): Promise<void>;
}

const api: PdfFrameTestApi = {
  renderPdf,
  removePdf: (attachment) => pdfAttachmentRenderer.removePdfAttachment(attachment),
};

(window as unknown as { velmoraTest: PdfFrameTestApi }).velmoraTest = api;
document.body.dataset.ready = 'true';
