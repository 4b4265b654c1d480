// What the user is told about changes that could not be saved: why, in plain words, and (before
// the application quits) what is lost by quitting now.
//
// The web view refuses a write to a full disk without saying why (its transaction just aborts),
// so a refusal is put down to a full disk when the disk that holds the data has little room
// left, which the shell can tell, or when the error itself says so (a quota).

import { readDataFolderSpace, type DataFolderSpace } from '../shell';

export interface UnsavedStore {
  // The persisted store's key and what it holds, in plural ("contacts").
  name: string;
  label: string;
  // Why its changes are not saved: the refused write's (or the failed load's) error text.
  error: string | null;
}

// With less room than this left, a refused write is put down to the full disk.
export const LOW_SPACE_BYTES = 64 * 1024 * 1024;

const FULL_DISK = /quota|disk (is )?full|no (free )?space|not enough space|ENOSPC|SQLITE_FULL/i;

// Whether a storage error says there is no room left (a full disk, or a storage quota).
export function isOutOfSpace(error: unknown): boolean {
  if (error && typeof error === 'object' && (error as { name?: unknown }).name === 'QuotaExceededError') return true;
  const text = typeof error === 'string' ? error : error && typeof error === 'object' ? String((error as { message?: unknown }).message ?? '') : '';
  return FULL_DISK.test(text);
}

// Where the data is kept and the room left there; null when the shell cannot tell.
export async function dataFolderSpace(): Promise<DataFolderSpace | null> {
  try {
    return await readDataFolderSpace();
  } catch {
    return null;
  }
}

function isLow(space: DataFolderSpace | null | undefined): boolean {
  return !!space && space.availableBytes < LOW_SPACE_BYTES;
}

// Why a save failed, for the user, given the room left where the data is kept (when known): no
// room left is said so, with the folder; any other failure keeps the platform's own text.
export function storageFailureInWords(error: string | null, space: DataFolderSpace | null = null): string {
  if (isLow(space)) return `there is not enough free space on the disk where Velmora keeps its data (${space!.path}).`;
  if (error !== null && isOutOfSpace(error)) return 'there is not enough free space on the disk where Velmora keeps its data.';
  if (error === null || error.trim() === '') return 'the storage on this computer did not take them.';
  return error;
}

// The question before quitting with changes that are not saved; null when everything is saved.
export function unsavedChangesMessage(unsaved: readonly UnsavedStore[], space: DataFolderSpace | null = null): string | null {
  if (unsaved.length === 0) return null;
  const lines = unsaved.map((store) => `Velmora could not save your ${store.label}: ${storageFailureInWords(store.error, space)}`);
  const noSpace = isLow(space) || unsaved.some((store) => isOutOfSpace(store.error));
  const stay = noSpace
    ? 'Stay to keep them in this window: Velmora keeps trying and saves them as soon as there is free space on the disk.'
    : 'Stay to keep them in this window: Velmora keeps trying to save them.';
  return `${lines.join('\n')}\n\nIf you quit now, these changes are lost. ${stay}`;
}
