// Editor commands that reach beyond the store: the system clipboard and the selection walks of
// the keyboard shortcuts.

import { flattenStudioBlocks } from '../model/tree';
import type { StudioBlock } from '../model/types';
import { readStudioClipboard, writeStudioClipboard } from './clipboard';
import { useStudioEditorStore } from './studioEditorStore';

type Store = typeof useStudioEditorStore;

// Copy: fills the internal clipboard and writes every selected block (selection order, nested
// ones included) to the system clipboard; a refused clipboard is silent.
export async function copyStudioSelection(store: Store = useStudioEditorStore): Promise<void> {
  const state = store.getState();
  const blocks = flattenStudioBlocks(state.document.blocks);
  const selected = state.selection.blockIds
    .map((id) => blocks.find((block) => block.id === id))
    .filter((block): block is StudioBlock => block !== undefined);
  if (selected.length === 0) return;
  state.copySelectedBlock();
  await writeStudioClipboard(selected);
}

// Paste: studio blocks on the system clipboard win (one recorded step each); else the internal
// clipboard is pasted as one step.
export async function pasteStudioBlocks(store: Store = useStudioEditorStore): Promise<void> {
  const fromSystem = await readStudioClipboard();
  if (fromSystem && fromSystem.length > 0) {
    const parentId = store.getState().selection.parentId;
    for (const block of fromSystem) store.getState().addBlock(block, parentId);
    store.getState().selectBlocks(
      fromSystem.map((block) => block.id),
      fromSystem[fromSystem.length - 1].id,
    );
    return;
  }
  store.getState().pasteBlock();
}

// Every block that is not itself hidden, in document order.
export function selectAllStudioBlocks(store: Store = useStudioEditorStore): void {
  const ids = flattenStudioBlocks(store.getState().document.blocks)
    .filter((block) => block.hidden !== true)
    .map((block) => block.id);
  store.getState().selectBlocks(ids);
}

// Next or previous block in document order (hidden ones included), stopping at either end.
export function selectAdjacentStudioBlock(direction: 'next' | 'previous', store: Store = useStudioEditorStore): void {
  const state = store.getState();
  const blocks = flattenStudioBlocks(state.document.blocks);
  if (blocks.length === 0) {
    state.clearSelection();
    return;
  }
  const at = state.selection.blockId ? blocks.findIndex((block) => block.id === state.selection.blockId) : -1;
  const index = at < 0 ? 0 : direction === 'next' ? Math.min(at + 1, blocks.length - 1) : Math.max(at - 1, 0);
  state.selectBlocks([blocks[index].id], blocks[index].id);
}
