// The studio keeps everything in the web view's local storage as JSON under fixed keys. These
// helpers never throw: a damaged value is set aside and the caller's fallback used, and a
// refused write is reported as false.

import { keyValueStateStorage, type SyncTextStorage } from '../../platform/storage';
import { isPlainObject } from '../../kit';

export const STUDIO_KEYS = {
  document: 'velmora.studio.standalone.document.v1',
  autosave: 'velmora-studio-autosave-v1',
  canvasPreferences: 'velmora-studio-canvas-preferences-v1',
  previewData: 'velmora-studio-preview-data-v1',
  customVariables: 'velmora-studio-custom-variables',
  imageAssets: 'velmora-studio-image-assets',
  templateLibrary: 'velmora-studio-template-library-v1',
  sectionLibrary: 'velmora-studio-section-library-v1',
  componentLibrary: 'velmora-studio-component-library-v1',
  componentHistory: 'velmora-studio-component-history-v1',
  linkedInstances: 'velmora-studio-linked-component-instance-snapshots-v1',
  runtimeError: 'velmora.studio.last-runtime-error.v1',
} as const;

function storage(): SyncTextStorage | null {
  try {
    if (typeof window === 'undefined' || !window.localStorage) return null;
    return keyValueStateStorage;
  } catch {
    return null;
  }
}

export function isStudioStorageAvailable(): boolean {
  return storage() !== null;
}

// Values whose last write was refused (storage full or unavailable): the studio keeps them here
// and reads them from here, so a library item saved into refused storage does not vanish on the
// next read. A later write that succeeds, or a removal, ends that.
const unsaved = new Map<string, string>();

// The value under `key` exists only in this window: its last write was refused.
export function isStudioValueUnsaved(key: string): boolean {
  return unsaved.has(key);
}

// For tests: forgets what only this window holds.
export function forgetUnsavedStudioValues(): void {
  unsaved.clear();
}

// What the studio says when a library could not be stored and stays in this window only.
export function unsavedLibraryMessage(what: string): string {
  return `Velmora Studio could not save the ${what} to local storage: it is kept in this window only and is lost when Velmora closes. Check available disk space and browser storage permissions.`;
}

export function readStoredText(key: string): string | null {
  const kept = unsaved.get(key);
  if (kept !== undefined) return kept;
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStoredText(key: string, text: string): boolean {
  const target = storage();
  try {
    if (!target) throw new Error('Local storage is unavailable.');
    target.setItem(key, text);
    unsaved.delete(key);
    return true;
  } catch {
    unsaved.set(key, text);
    return false;
  }
}

export function removeStoredValue(key: string): void {
  unsaved.delete(key);
  try {
    storage()?.removeItem(key);
  } catch {
    // Removal failures are ignored: the value is read through the same checks next time.
  }
}

// Every local-storage key, for the recovery panel's clean-up.
export function storedKeys(): string[] {
  try {
    const local = window.localStorage;
    const keys = new Set(unsaved.keys());
    for (let index = 0; index < local.length; index += 1) {
      const key = local.key(index);
      if (key !== null) keys.add(key);
    }
    return [...keys];
  } catch {
    return [...unsaved.keys()];
  }
}

// Copies a damaged value to "<key>.invalid.<milliseconds>" and removes the key, so it is never
// read again but stays available for inspection.
export function setStoredValueAside(key: string, text: string): void {
  writeStoredText(`${key}.invalid.${Date.now()}`, text);
  removeStoredValue(key);
}

export function readStoredJson<T>(key: string, fallback: T, isShape: (value: unknown) => value is T): T;
export function readStoredJson<T>(key: string, fallback: T, isShape: (value: unknown) => boolean): T;
export function readStoredJson<T>(key: string, fallback: T, isShape: (value: unknown) => boolean): T {
  if (!isStudioStorageAvailable() && !unsaved.has(key)) return fallback;
  const text = readStoredText(key);
  if (text === null) return fallback;
  const trimmed = text.trim();
  if (!trimmed.startsWith('{') && !trimmed.startsWith('[')) {
    setStoredValueAside(key, text);
    return fallback;
  }
  let value: unknown;
  try {
    value = JSON.parse(trimmed);
  } catch {
    setStoredValueAside(key, text);
    return fallback;
  }
  if (!isShape(value)) {
    setStoredValueAside(key, text);
    return fallback;
  }
  return value as T;
}

// A plain read: missing, unparsable or wrongly shaped values give the fallback and stay stored.
export function readPlainJson<T>(key: string, fallback: T, isShape: (value: unknown) => boolean): T {
  const text = readStoredText(key);
  if (text === null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return isShape(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

export function writeStoredJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeStoredText(key, text);
}

// JSON with sorted keys and every "updatedAt" left out, so that a change of the time stamp
// alone does not count as a change.
export function canonicalStudioJson(value: unknown): string {
  return JSON.stringify(canonical(value)) ?? '';
}

function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value).sort()) {
      if (key === 'updatedAt') continue;
      out[key] = canonical(value[key]);
    }
    return out;
  }
  return value;
}
