// What the editor does with components: placing instances, saving the selection, and running
// the linked-instance actions against the store. Each answers the message to show.

import { createStudioBlock } from '../model/blocks';
import { findStudioBlock } from '../model/tree';
import type { StudioBlock } from '../model/types';
import { useStudioEditorStore } from '../store/studioEditorStore';
import { isStudioValueUnsaved, STUDIO_KEYS, unsavedLibraryMessage } from '../persistence/storage';
import { createComponentInstance, writeLinkedInstanceReport } from './instances';
import { addComponent, componentRootFromBlocks, createComponent, readComponentLibrary, recordComponentUse, type NewComponentInput } from './library';
import type { StudioComponent } from './types';

type Store = typeof useStudioEditorStore;
const quoted = (name: string) => `"${name}"`;

export const COMPONENT_NOT_FOUND = 'That reusable component could not be found.';

// Insert from the library: at the end of the selection's parent container, or of the top level.
export function insertComponentFromLibrary(component: StudioComponent, store: Store = useStudioEditorStore): string {
  store.getState().addBlock(createComponentInstance(component), store.getState().selection.parentId);
  recordComponentUse(component.id);
  return `Inserted ${quoted(component.name)}.`;
}

// A component card dropped on a drop zone of the canvas.
export function dropComponentInstance(componentId: string, parentId: string | null, index: number, store: Store = useStudioEditorStore): string {
  const component = readComponentLibrary().find((entry) => entry.id === componentId);
  if (!component) return COMPONENT_NOT_FOUND;
  store.getState().addBlock(createComponentInstance(component), parentId, index);
  recordComponentUse(component.id);
  return `Inserted ${quoted(component.name)} from the component library.`;
}

// The selected blocks that exist, in selection order, locked ones included.
export function selectedComponentBlocks(store: Store = useStudioEditorStore): StudioBlock[] {
  const { document, selection } = store.getState();
  const ids = selection.blockIds.length > 0 ? selection.blockIds : selection.blockId ? [selection.blockId] : [];
  return [...new Set(ids)].map((id) => findStudioBlock(document.blocks, id)).filter((block): block is StudioBlock => block !== null);
}

export function selectionComponentRoot(store: Store = useStudioEditorStore): StudioBlock | null {
  return componentRootFromBlocks(selectedComponentBlocks(store), () => createStudioBlock('section'));
}

export interface SaveComponentOutcome {
  duplicate: StudioComponent | null;
  message: string | null;
}

export function saveComponent(input: NewComponentInput): SaveComponentOutcome {
  const component = createComponent(input);
  const result = addComponent(component);
  if (result.duplicate) return { duplicate: result.duplicate, message: null };
  if (isStudioValueUnsaved(STUDIO_KEYS.componentLibrary)) {
    return { duplicate: null, message: `${quoted(component.name)} was not saved. ${unsavedLibraryMessage('component library')}` };
  }
  return { duplicate: null, message: `Saved ${quoted(component.name)} to the component library.` };
}

// Keeps the per-document instance report current; call on every document or library change.
export function refreshLinkedInstanceReport(store: Store = useStudioEditorStore, library: readonly StudioComponent[] = readComponentLibrary()): void {
  writeLinkedInstanceReport(store.getState().document, library);
}
