// The autosave snapshot that lets a draft survive a closed window, and the test of whether a
// stored draft is newer than the document the editor opened with.

import { deepCopy, nowIso } from '../model/ids';
import type { StudioDocument } from '../model/types';
import { readStoredJson, removeStoredValue, STUDIO_KEYS, writeStoredJson } from './storage';
import { isPlainObject } from '../../kit';

export interface StudioAutosaveRecord {
  version: 1;
  savedAt: string;
  document: StudioDocument;
}

export function isStudioAutosaveRecord(value: unknown): value is StudioAutosaveRecord {
  if (!isPlainObject(value) || value.version !== 1 || typeof value.savedAt !== 'string') return false;
  const document = value.document;
  return isPlainObject(document) && typeof document.id === 'string' && typeof document.name === 'string' && Array.isArray(document.blocks);
}

export function readStudioAutosave(): StudioAutosaveRecord | null {
  return readStoredJson<StudioAutosaveRecord | null>(STUDIO_KEYS.autosave, null, isStudioAutosaveRecord);
}

// Write failures are ignored: the draft simply is not kept.
export function writeStudioAutosave(document: StudioDocument): boolean {
  const record: StudioAutosaveRecord = { version: 1, savedAt: nowIso(), document: deepCopy(document) };
  return writeStoredJson(STUDIO_KEYS.autosave, record);
}

export function removeStudioAutosave(): void {
  removeStoredValue(STUDIO_KEYS.autosave);
}

// Newer: always without a document; never when the draft's time does not parse; always when the
// document's does not; else when the draft was written after the document's last change.
export function isStudioDraftNewer(record: StudioAutosaveRecord, document: StudioDocument | null | undefined): boolean {
  if (!document) return true;
  const saved = Date.parse(record.savedAt);
  if (Number.isNaN(saved)) return false;
  const updated = Date.parse(document.updatedAt);
  if (Number.isNaN(updated)) return true;
  return saved > updated;
}
