// Runs a matched shortcut. The store's own actions run here; what belongs to the page (fitting
// the zoom to the stage, the shortcuts dialog, closing dialogs on Escape) goes to its handlers.

import { copyStudioSelection, pasteStudioBlocks, selectAdjacentStudioBlock, selectAllStudioBlocks } from './commands';
import type { StudioShortcutAction, StudioKeyEventLike } from './shortcuts';
import { matchStudioShortcut } from './shortcuts';
import { useStudioEditorStore } from './studioEditorStore';

export interface StudioShortcutHandlers {
  fitToScreen?: () => void;
  openShortcuts?: () => void;
  // Closes every open dialog and menu; the selection is cleared afterwards.
  closeAll?: () => void;
}

type Store = typeof useStudioEditorStore;

export function runStudioShortcut(action: StudioShortcutAction, handlers: StudioShortcutHandlers = {}, store: Store = useStudioEditorStore): void {
  const state = store.getState();
  const many = state.selection.blockIds.length > 1;
  switch (action) {
    case 'undo':
      return state.undo();
    case 'redo':
      return state.redo();
    case 'copy':
      void copyStudioSelection(store);
      return;
    case 'paste':
      void pasteStudioBlocks(store);
      return;
    case 'duplicate':
      return many ? state.duplicateSelectedBlocks() : state.duplicateSelectedBlock();
    case 'select-all':
      return selectAllStudioBlocks(store);
    case 'zoom-in':
      return state.setZoom(state.ui.zoom + 10);
    case 'zoom-out':
      return state.setZoom(state.ui.zoom - 10);
    case 'zoom-reset':
      return state.setZoom(100);
    case 'fit':
      return handlers.fitToScreen?.();
    case 'delete':
      return many ? state.deleteSelectedBlocks() : state.deleteSelectedBlock();
    case 'next':
      return selectAdjacentStudioBlock('next', store);
    case 'previous':
      return selectAdjacentStudioBlock('previous', store);
    case 'distribute':
      return state.distributeSelectedVertically();
    case 'equal-gaps':
      return state.equalizeSelectedVerticalGaps();
    case 'align-left':
    case 'align-center':
    case 'align-right':
    case 'align-top':
    case 'align-middle':
    case 'align-bottom':
      return state.alignSelectedBlocks(action.slice('align-'.length) as 'left' | 'center' | 'right' | 'top' | 'middle' | 'bottom');
    case 'shortcuts':
      return handlers.openShortcuts?.();
    case 'escape':
      handlers.closeAll?.();
      return state.clearSelection();
  }
}

// The window's key handler: a matched shortcut suppresses the browser's default and runs.
export function handleStudioKeyDown(
  event: StudioKeyEventLike & { preventDefault(): void },
  handlers: StudioShortcutHandlers = {},
  store: Store = useStudioEditorStore,
): boolean {
  const action = matchStudioShortcut(event);
  if (!action) return false;
  event.preventDefault();
  runStudioShortcut(action, handlers, store);
  return true;
}
