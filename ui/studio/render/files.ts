// File names, sizes and the download hand-off of the studio's exports.

import { dashedFileName, downloadFile } from '../../platform/download';
import { renderStudioHtml } from './html';
import { renderStudioText } from './text';
import type { StudioDocument } from '../model/types';

export interface StudioExportResult {
  fileName: string;
  size: number;
  pages?: number;
}

export const STUDIO_MEDIA_TYPES = {
  html: 'text/html;charset=utf-8',
  text: 'text/plain;charset=utf-8',
  pdf: 'application/pdf',
  zip: 'application/zip',
  json: 'application/json;charset=utf-8',
} as const;

export function studioFileSlug(name: string | undefined | null, fallback: string): string {
  return dashedFileName(name ?? '').toLowerCase() || fallback;
}

// The PDF keeps the name's letter case.
export function studioPdfFileName(name: string | undefined | null): string {
  return `${dashedFileName(name ?? '') || 'email-design'}.pdf`;
}

export function formatStudioFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function utf8Size(text: string): number {
  return new TextEncoder().encode(text).length;
}

export type StudioFileBody = string | Uint8Array | Blob;

function toBlob(body: StudioFileBody, mediaType: string): Blob {
  if (body instanceof Blob) return body;
  if (typeof body === 'string') return new Blob([body], { type: mediaType });
  const copy = new Uint8Array(body.byteLength);
  copy.set(body);
  return new Blob([copy.buffer], { type: mediaType });
}

// Hands the file to the web view's download mechanism under the proposed name.
export function downloadStudioFile(body: StudioFileBody, mediaType: string, fileName: string): StudioExportResult {
  const blob = toBlob(body, mediaType);
  downloadFile(blob, fileName, mediaType);
  return { fileName, size: blob.size };
}

export function downloadStudioHtml(studioDocument: StudioDocument): StudioExportResult {
  return downloadStudioFile(renderStudioHtml(studioDocument), STUDIO_MEDIA_TYPES.html, `${studioFileSlug(studioDocument.name, 'email-template')}.html`);
}

export function downloadStudioText(studioDocument: StudioDocument): StudioExportResult {
  return downloadStudioFile(renderStudioText(studioDocument), STUDIO_MEDIA_TYPES.text, `${studioFileSlug(studioDocument.name, 'email-template')}.txt`);
}

// Puts the e-mail HTML on the system clipboard; resolves with its size in UTF-8 bytes.
export async function copyStudioHtml(studioDocument: StudioDocument): Promise<number> {
  const html = renderStudioHtml(studioDocument);
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.writeText !== 'function') throw new Error('Clipboard access was denied.');
  try {
    await clipboard.writeText(html);
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : 'Clipboard access was denied.';
    throw new Error(message);
  }
  return utf8Size(html);
}
