// Saving the studio's document: the dirty test against a baseline, the autosave snapshot 1.2 s
// after each change, the automatic save 2 s after a dirty document stops changing, the manual
// save, and the crash-recovery check when an editor is created.

import { completeStudioDocument } from '../model/complete';
import { deepCopy } from '../model/ids';
import type { StudioDocument } from '../model/types';
import { useStudioEditorStore } from '../store/studioEditorStore';
import { isStudioDraftNewer, readStudioAutosave, removeStudioAutosave, writeStudioAutosave, type StudioAutosaveRecord } from './autosave';
import { notifyStudio, type StudioNotificationTone } from './notificationStore';
import { canonicalStudioJson } from './storage';

export const STUDIO_SNAPSHOT_DELAY_MS = 1200;
export const STUDIO_AUTOSAVE_DELAY_MS = 2000;

export type StudioSaveState = 'saving' | 'error' | 'unsaved' | 'saved';

export interface StudioSaveControllerOptions {
  // The page's save; throws (or rejects) with the message to show when it fails.
  save: (document: StudioDocument) => void | Promise<void>;
  store?: typeof useStudioEditorStore;
  notify?: (tone: StudioNotificationTone, title: string, message?: string) => void;
}

export interface StudioSaveController {
  // Resets the store with the given document, takes it as the baseline, and answers the
  // autosave draft that is newer than it (the recovery dialog's record), if any.
  start(document: StudioDocument | null): StudioAutosaveRecord | null;
  // Call after every change of the store's document (not for the reset of `start`).
  documentChanged(): void;
  saveNow(): Promise<boolean>;
  saveState(): StudioSaveState;
  isDirty(): boolean;
  subscribe(listener: () => void): () => void;
  // Recovery dialog actions.
  restoreDraft(): boolean;
  discardDraft(): void;
  // Does now what the timers would do later: writes the pending autosave snapshot and saves a
  // dirty document (also after a failed save). True when nothing is left unsaved.
  flush(): boolean;
  dispose(): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : '';
}

export function createStudioSaveController(options: StudioSaveControllerOptions): StudioSaveController {
  const store = options.store ?? useStudioEditorStore;
  const notify = options.notify ?? notifyStudio;
  let baseline = '';
  let saving = false;
  let failed = false;
  let snapshotTimer: ReturnType<typeof setTimeout> | null = null;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  const listeners = new Set<() => void>();

  const changed = () => {
    for (const listener of [...listeners]) listener();
  };
  const current = () => store.getState().document;
  const isDirty = () => canonicalStudioJson(current()) !== baseline;

  function clearTimers(): void {
    if (snapshotTimer) clearTimeout(snapshotTimer);
    if (saveTimer) clearTimeout(saveTimer);
    snapshotTimer = null;
    saveTimer = null;
  }

  function scheduleAutomaticSave(): void {
    if (saveTimer) clearTimeout(saveTimer);
    saveTimer = null;
    if (!isDirty() || saving || failed) return;
    const copy = deepCopy(current());
    saveTimer = setTimeout(() => {
      saveTimer = null;
      void run(copy, false);
    }, STUDIO_AUTOSAVE_DELAY_MS);
  }

  function fail(error: unknown): boolean {
    saving = false;
    failed = true;
    if (saveTimer) clearTimeout(saveTimer);
    saveTimer = null;
    store.getState().setSaving(false);
    notify('error', 'Studio could not save', messageOf(error) || 'Please try again.');
    changed();
    return false;
  }

  function succeed(copy: StudioDocument, manual: boolean): boolean {
    saving = false;
    baseline = canonicalStudioJson(copy);
    store.getState().markSaved();
    removeStudioAutosave();
    // A snapshot still pending would store the saved document again and offer it as an unsaved
    // draft on the next opening; it is only needed while later edits remain unsaved.
    if (snapshotTimer && !isDirty()) {
      clearTimeout(snapshotTimer);
      snapshotTimer = null;
    }
    if (manual) notify('success', 'Template saved', `“${copy.name}” was saved successfully.`);
    scheduleAutomaticSave();
    changed();
    return true;
  }

  // A synchronous page save completes at once; an asynchronous one when its promise settles.
  function run(copy: StudioDocument, manual: boolean): Promise<boolean> {
    if (saving) return Promise.resolve(false);
    saving = true;
    failed = false;
    store.getState().setSaving(true);
    changed();
    let pending: void | Promise<void>;
    try {
      pending = options.save(copy);
    } catch (error) {
      return Promise.resolve(fail(error));
    }
    if (pending && typeof (pending as Promise<void>).then === 'function') {
      return (pending as Promise<void>).then(
        () => succeed(copy, manual),
        (error: unknown) => fail(error),
      );
    }
    return Promise.resolve(succeed(copy, manual));
  }

  return {
    start(document) {
      clearTimers();
      saving = false;
      failed = false;
      store.getState().resetStudio(document ?? undefined);
      baseline = canonicalStudioJson(current());
      changed();
      const draft = readStudioAutosave();
      return draft && isStudioDraftNewer(draft, document) ? draft : null;
    },
    documentChanged() {
      if (snapshotTimer) clearTimeout(snapshotTimer);
      snapshotTimer = setTimeout(() => {
        snapshotTimer = null;
        writeStudioAutosave(current());
      }, STUDIO_SNAPSHOT_DELAY_MS);
      failed = false;
      scheduleAutomaticSave();
      changed();
    },
    saveNow() {
      return run(deepCopy(current()), true);
    },
    saveState() {
      if (saving) return 'saving';
      if (failed) return 'error';
      return isDirty() ? 'unsaved' : 'saved';
    },
    isDirty,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    restoreDraft() {
      const draft = readStudioAutosave();
      if (!draft) return false;
      // The record passed only a shape check: complete what the canvas, renderers and checks read.
      store.getState().resetStudio(completeStudioDocument(draft.document));
      scheduleAutomaticSave();
      changed();
      return true;
    },
    discardDraft() {
      removeStudioAutosave();
    },
    flush() {
      if (snapshotTimer) {
        clearTimeout(snapshotTimer);
        snapshotTimer = null;
        writeStudioAutosave(current());
      }
      if (saveTimer) clearTimeout(saveTimer);
      saveTimer = null;
      if (isDirty() && !saving) void run(deepCopy(current()), false);
      return !isDirty() && !saving;
    },
    dispose() {
      clearTimers();
    },
  };
}
