// The editor's persistence: creates the save controller for one editor instance, watches the
// store's document, saves on Mod+S (also inside fields), and asks before unloading a dirty page.

import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { StudioDocument } from '../model/types';
import { isStudioSaveShortcut } from '../store/shortcuts';
import { useStudioEditorStore } from '../store/studioEditorStore';
import type { StudioAutosaveRecord } from './autosave';
import { saveBeforeQuit } from '../../platform/storage';
import { saveCurrentStudioDocument } from './currentDocument';
import { studioRenderFailed } from './runtimeError';
import { createStudioSaveController, type StudioSaveController, type StudioSaveState } from './saveController';

export interface StudioPersistence {
  saveState: StudioSaveState;
  saveNow: () => Promise<boolean>;
  // The newer draft found when the editor was created, while the recovery dialog is open.
  draft: StudioAutosaveRecord | null;
  restoreDraft: () => void;
  discardDraft: () => void;
  closeDraftDialog: () => void;
}

export interface StudioPersistenceOptions {
  save?: (document: StudioDocument) => void | Promise<void>;
  // Told of every change of the document (the page keeps its own status).
  onDocumentChange?: (document: StudioDocument) => void;
}

// `document` is what the editor was created with; create a new editor (a new key) to start over.
export function useStudioPersistence(document: StudioDocument | null, options: StudioPersistenceOptions = {}): StudioPersistence {
  const [controller] = useState<StudioSaveController>(() => createStudioSaveController({ save: options.save ?? saveCurrentStudioDocument }));
  const [draft, setDraft] = useState<StudioAutosaveRecord | null>(null);
  const onDocumentChange = useRef(options.onDocumentChange);
  onDocumentChange.current = options.onDocumentChange;

  useEffect(() => {
    setDraft(controller.start(document));
    const unsubscribe = useStudioEditorStore.subscribe((state, previous) => {
      if (state.document === previous.document) return;
      controller.documentChanged();
      onDocumentChange.current?.(state.document);
    });
    // Quitting saves what is still pending.
    const unregister = saveBeforeQuit(() => {
      if (!studioRenderFailed()) controller.flush();
    });
    return () => {
      unregister();
      unsubscribe();
      // Leaving the page saves what is still pending, unless the editor is going away because
      // its document failed to render (that document must not replace the stored one).
      if (!studioRenderFailed()) controller.flush();
      controller.dispose();
    };
    // The editor is created once per document it was given.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [controller]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isStudioSaveShortcut(event)) return;
      event.preventDefault();
      void controller.saveNow();
    };
    // Reload or close: the document is saved first; only what could not be saved makes the web
    // view ask.
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (studioRenderFailed() || controller.flush()) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('beforeunload', onBeforeUnload);
    };
  }, [controller]);

  const saveState = useSyncExternalStore(controller.subscribe, controller.saveState);
  return {
    saveState,
    saveNow: () => controller.saveNow(),
    draft,
    restoreDraft: () => {
      controller.restoreDraft();
      setDraft(null);
    },
    discardDraft: () => {
      controller.discardDraft();
      setDraft(null);
    },
    closeDraftDialog: () => setDraft(null),
  };
}
