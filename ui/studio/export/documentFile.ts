// The editable document as a JSON file, and its import (from a file or pasted text).

import { completeStudioDocument } from '../model/complete';
import type { StudioDocument } from '../model/types';
import { downloadStudioFile, STUDIO_MEDIA_TYPES, studioFileSlug, utf8Size, type StudioExportResult } from '../render/files';
import { isPlainObject } from '../../kit';

export const STUDIO_FILE_LIMIT_BYTES = 5242880;
export const STUDIO_FILE_TOO_LARGE = 'The selected Studio file is larger than 5 MB.';
export const STUDIO_NOT_A_DOCUMENT = 'This JSON does not contain a valid Velmora Studio document.';
export const STUDIO_FILE_UNREADABLE = 'The selected file could not be read.';

export type StudioImportResult = { ok: true; document: StudioDocument } | { ok: false; message: string };

function isImportableBlock(value: unknown, depth: number): boolean {
  if (!isPlainObject(value) || depth > 200) return false;
  if (typeof value.id !== 'string' || typeof value.type !== 'string' || typeof value.name !== 'string') return false;
  if (!isPlainObject(value.style) || !Array.isArray(value.children)) return false;
  return value.children.every((child) => isImportableBlock(child, depth + 1));
}

export function isImportableStudioDocument(value: unknown): value is StudioDocument {
  if (!isPlainObject(value) || typeof value.id !== 'string' || typeof value.name !== 'string') return false;
  if (!isPlainObject(value.settings) || typeof value.settings.width !== 'number') return false;
  return Array.isArray(value.blocks) && value.blocks.every((block) => isImportableBlock(block, 0));
}

// The document in a JSON text, or the refusal to show. Ids are kept; fields the file lacks are
// completed from the defaults so that the canvas, renderers and checks can read it.
export function parseStudioDocumentText(text: string): StudioImportResult {
  if (utf8Size(text) > STUDIO_FILE_LIMIT_BYTES) return { ok: false, message: STUDIO_FILE_TOO_LARGE };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  }
  if (!isImportableStudioDocument(value)) return { ok: false, message: STUDIO_NOT_A_DOCUMENT };
  return { ok: true, document: completeStudioDocument(value) };
}

export async function readStudioDocumentFile(file: Blob): Promise<StudioImportResult> {
  if (file.size > STUDIO_FILE_LIMIT_BYTES) return { ok: false, message: STUDIO_FILE_TOO_LARGE };
  let text: string;
  try {
    text = await file.text();
  } catch {
    return { ok: false, message: STUDIO_FILE_UNREADABLE };
  }
  return parseStudioDocumentText(text);
}

export function studioDocumentJsonFileName(document: StudioDocument): string {
  return `${studioFileSlug(document.name, 'email-template')}.velmora.json`;
}

export function exportStudioDocumentJson(document: StudioDocument): StudioExportResult {
  return downloadStudioFile(JSON.stringify(document, null, 2), STUDIO_MEDIA_TYPES.json, studioDocumentJsonFileName(document));
}
