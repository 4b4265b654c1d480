// The studio page's current document under "velmora.studio.standalone.document.v1".

import { createDefaultStudioDocument } from '../model/blocks';
import { completeStudioDocument } from '../model/complete';
import type { StudioDocument } from '../model/types';
import { readStoredText, removeStoredValue, STUDIO_KEYS, writeStoredText } from './storage';
import { isPlainObject } from '../../kit';

export const STUDIO_DISCARDED_MESSAGE = 'Velmora Studio discarded invalid saved data.';
export const STUDIO_PERSIST_FAILED_LOG = 'Velmora Studio could not persist the document.';
export const STUDIO_SAVE_FAILED_MESSAGE =
  'Velmora Studio could not save this document to local storage. Check available disk space and browser storage permissions.';

// A stored value is a document when it has a text id and name and a list of blocks.
export function hasStudioDocumentShape(value: unknown): value is StudioDocument {
  return isPlainObject(value) && typeof value.id === 'string' && typeof value.name === 'string' && Array.isArray(value.blocks);
}

function discard(): StudioDocument {
  console.warn(STUDIO_DISCARDED_MESSAGE);
  removeStoredValue(STUDIO_KEYS.document);
  return createDefaultStudioDocument();
}

export function readCurrentStudioDocument(): StudioDocument {
  const text = readStoredText(STUDIO_KEYS.document);
  if (text === null) return createDefaultStudioDocument();
  const trimmed = text.trim();
  if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) return discard();
  try {
    const value: unknown = JSON.parse(trimmed);
    if (!hasStudioDocumentShape(value)) return discard();
    return completeStudioDocument(value);
  } catch {
    return discard();
  }
}

// The page's save: the whole document as JSON. A refusing storage fails the save.
export function saveCurrentStudioDocument(document: StudioDocument): void {
  let text: string;
  try {
    text = JSON.stringify(document);
  } catch (error) {
    console.error(STUDIO_PERSIST_FAILED_LOG, error);
    throw new Error(STUDIO_SAVE_FAILED_MESSAGE);
  }
  if (!writeStoredText(STUDIO_KEYS.document, text)) {
    console.error(STUDIO_PERSIST_FAILED_LOG);
    throw new Error(STUDIO_SAVE_FAILED_MESSAGE);
  }
}
