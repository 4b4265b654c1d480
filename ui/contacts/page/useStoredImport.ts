// One import in a dialog: saving until the contact store has stored it, then complete; or not
// saved (why, in the user's words) until a later save of the store takes it, then complete.

import { useEffect, useRef, useState } from 'react';
import { dataFolderSpace } from '../../platform/storage';
import { importNotSavedMessage, type StoredImport } from '../storedImport';
import type { ContactImportResult } from '../types';

export type ImportPhase =
  | { kind: 'idle' }
  | { kind: 'saving' }
  | { kind: 'complete'; result: ContactImportResult }
  | { kind: 'not-saved'; result: ContactImportResult; message: string };

export const SAVING_IMPORT = 'Saving the imported contacts…';

export function useStoredImport() {
  const [phase, setPhase] = useState<ImportPhase>({ kind: 'idle' });
  const stopWatching = useRef<(() => void) | null>(null);
  useEffect(() => () => stopWatching.current?.(), []);

  // `shown`: the figures the dialog shows for it (the store's, or the dialog's own added to them).
  const track = async (imported: StoredImport, shown: ContactImportResult = imported.result): Promise<void> => {
    stopWatching.current?.();
    stopWatching.current = null;
    setPhase({ kind: 'saving' });
    try {
      await imported.stored;
    } catch (error) {
      setPhase({ kind: 'not-saved', result: shown, message: importNotSavedMessage(error, await dataFolderSpace()) });
      stopWatching.current = imported.onceStored(() => {
        stopWatching.current = null;
        setPhase({ kind: 'complete', result: shown });
      });
      return;
    }
    setPhase({ kind: 'complete', result: shown });
  };

  return { phase, track };
}
