// Opening an imported document: it replaces the editor's document (history cleared) and is kept
// at once as the autosave snapshot.

import type { StudioDocument } from '../model/types';
import { writeStudioAutosave } from '../persistence/autosave';
import { useStudioEditorStore } from '../store/studioEditorStore';

export function openImportedStudioDocument(document: StudioDocument, store = useStudioEditorStore): void {
  store.getState().resetStudio(document);
  writeStudioAutosave(document);
}
