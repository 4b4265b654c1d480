export { useStudioEditorStore, clampStudioZoom, STUDIO_ZOOM_MIN, STUDIO_ZOOM_MAX } from './studioEditorStore';
export type { StudioEditorState, StudioUiState, StudioMode, StudioDevice, StudioClipboard, StudioEditorStore } from './studioEditorStore';
export { STUDIO_HISTORY_LIMIT, STUDIO_COALESCE_WINDOW_MS, selectionKey, structureKey } from './history';
export type { StudioHistoryEntry, StudioSelection } from './history';
export { insertStudioBlock, mergeStudioStyle, moveStudioBlock, topMostIds } from './documentOps';
export {
  writeStudioClipboard,
  readStudioClipboard,
  parseStudioClipboardText,
  studioClipboardText,
  isValidStudioBlock,
  STUDIO_CLIPBOARD_TYPE,
} from './clipboard';
export {
  readStudioDragPayload,
  writeStudioDragData,
  beginStudioDrag,
  setStudioDragTarget,
  markStudioDragHandled,
  currentStudioDrag,
  clearStudioDrag,
  endStudioDrag,
  raiseStudioFallbackDrop,
  STUDIO_DRAG_TYPES,
  STUDIO_FALLBACK_DROP_EVENT,
} from './drag';
export type { StudioDragPayload, StudioDropTarget, StudioFallbackDropDetail, DragData } from './drag';
export { copyStudioSelection, pasteStudioBlocks, selectAllStudioBlocks, selectAdjacentStudioBlock } from './commands';
export { matchStudioShortcut, isStudioSaveShortcut, isEditableTarget, studioShortcuts, STUDIO_SHORTCUT_GROUPS } from './shortcuts';
export type { StudioShortcutAction, StudioShortcutEntry, StudioShortcutGroup, StudioKeyEventLike } from './shortcuts';
export { runStudioShortcut, handleStudioKeyDown } from './runShortcut';
export type { StudioShortcutHandlers } from './runShortcut';
