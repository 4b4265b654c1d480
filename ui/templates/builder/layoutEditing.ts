// Edits of a layout as plain functions over immutable lists, and the undo and redo history that
// every committed edit goes through.

import { copyBlock } from './createBlock';
import type { BuilderBlock } from './builderTypes';

export type Layout = readonly BuilderBlock[];

export const HISTORY_LIMIT = 50;

export interface LayoutHistory {
  layout: Layout;
  undo: readonly Layout[];
  redo: readonly Layout[];
}

export function freshHistory(layout: Layout): LayoutHistory {
  return { layout, undo: [], redo: [] };
}

// The current layout goes on the undo stack (its last 50 kept) and the redo stack empties.
export function commitLayout(history: LayoutHistory, next: Layout): LayoutHistory {
  return { layout: next, undo: [...history.undo, history.layout].slice(-HISTORY_LIMIT), redo: [] };
}

export function undoLayout(history: LayoutHistory): LayoutHistory {
  if (history.undo.length === 0) return history;
  return {
    layout: history.undo[history.undo.length - 1],
    undo: history.undo.slice(0, -1),
    redo: [history.layout, ...history.redo].slice(0, HISTORY_LIMIT),
  };
}

export function redoLayout(history: LayoutHistory): LayoutHistory {
  if (history.redo.length === 0) return history;
  return {
    layout: history.redo[0],
    undo: [...history.undo, history.layout].slice(-HISTORY_LIMIT),
    redo: history.redo.slice(1),
  };
}

export function updateBlock(layout: Layout, id: string, patch: Partial<BuilderBlock>): Layout {
  return layout.map((block) => (block.id === id ? { ...block, ...patch, id: block.id, type: block.type } : block));
}

// Swaps the block with its neighbour; nothing at the ends or for a locked block.
export function moveBlock(layout: Layout, id: string, direction: -1 | 1): Layout {
  const index = layout.findIndex((block) => block.id === id);
  const target = index + direction;
  if (index < 0 || target < 0 || target >= layout.length || layout[index].locked) return layout;
  const next = [...layout];
  [next[index], next[target]] = [next[target], next[index]];
  return next;
}

// A copy under a new id right after the block; returns the copy's id too.
export function duplicateBlock(layout: Layout, id: string): { layout: Layout; copyId: string | null } {
  const index = layout.findIndex((block) => block.id === id);
  if (index < 0) return { layout, copyId: null };
  const copy = copyBlock(layout[index]);
  return { layout: [...layout.slice(0, index + 1), copy, ...layout.slice(index + 1)], copyId: copy.id };
}

export function deleteBlock(layout: Layout, id: string): Layout {
  const block = layout.find((candidate) => candidate.id === id);
  if (!block || block.locked) return layout;
  return layout.filter((candidate) => candidate.id !== id);
}

// A copy of the clipboard block right after the selected block, at the end when the selection is
// not in the layout, or as the only block of an empty layout.
export function pasteBlock(layout: Layout, clipboard: BuilderBlock, selectedId: string | null): { layout: Layout; pastedId: string } {
  const copy = copyBlock(clipboard);
  const index = selectedId === null ? -1 : layout.findIndex((block) => block.id === selectedId);
  const at = index < 0 ? layout.length : index + 1;
  return { layout: [...layout.slice(0, at), copy, ...layout.slice(at)], pastedId: copy.id };
}

// The dragged block leaves its place and takes the index the target had.
export function dropBlock(layout: Layout, draggedId: string, targetId: string): Layout {
  if (draggedId === targetId) return layout;
  const from = layout.findIndex((block) => block.id === draggedId);
  const to = layout.findIndex((block) => block.id === targetId);
  if (from < 0 || to < 0 || layout[from].locked) return layout;
  const next = [...layout];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

// Nothing selected in an empty layout; the first block when the selection is gone.
export function resolveSelection(layout: Layout, selectedId: string | null): string | null {
  if (layout.length === 0) return null;
  if (selectedId !== null && layout.some((block) => block.id === selectedId)) return selectedId;
  return layout[0].id;
}
