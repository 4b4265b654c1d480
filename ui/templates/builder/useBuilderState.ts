// The builder's editing state: the layout with its history, the selection, the internal clipboard
// and the dragged block. Every layout change that counts as an edit is committed, and the editor
// receives the layout's HTML at once.

import { useCallback, useRef, useState } from 'react';
import { type BrandKit, type BuilderBlock, type BuilderBlockType } from './builderTypes';
import { copyBlock, createBuilderBlock, followBrandName } from './createBlock';
import {
  commitLayout,
  deleteBlock,
  dropBlock,
  duplicateBlock,
  freshHistory,
  type Layout,
  type LayoutHistory,
  moveBlock,
  pasteBlock,
  redoLayout,
  resolveSelection,
  undoLayout,
  updateBlock,
} from './layoutEditing';
import { renderBuilderHtml } from './renderBuilderHtml';

// A template's HTML opens as one custom HTML block holding it unchanged; blank HTML as nothing.
export function initialLayout(value: string, kit: BrandKit): Layout {
  if (value.trim() === '') return [];
  return [{ ...createBuilderBlock('html', kit), content: value }];
}

export function useBuilderState(value: string, kit: BrandKit, onChange: (html: string) => void) {
  const [history, setHistory] = useState<LayoutHistory>(() => freshHistory(initialLayout(value, kit)));
  const [selected, setSelected] = useState<string | null>(() => history.layout[0]?.id ?? null);
  const [clipboard, setClipboard] = useState<BuilderBlock | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  // The drop may come before the render that follows the drag's start.
  const draggedNow = useRef<string | null>(null);
  // The latest history, so that handlers called twice in one frame build on each other.
  const current = useRef(history);
  current.current = history;
  // The kit the layout was last rendered with, for a rename that comes before the next render.
  const kitNow = useRef(kit);
  kitNow.current = kit;

  const layout = history.layout;
  const selectedId = resolveSelection(layout, selected);
  const selectedBlock = layout.find((block) => block.id === selectedId) ?? null;

  const apply = useCallback(
    (next: LayoutHistory, select?: string | null, renderKit: BrandKit = kit) => {
      current.current = next;
      setHistory(next);
      if (select !== undefined) setSelected(select);
      onChange(renderBuilderHtml(next.layout, renderKit));
    },
    [kit, onChange],
  );
  const commit = useCallback((next: Layout, select?: string | null) => apply(commitLayout(current.current, next), select), [apply]);

  const actions = {
    select: setSelected,
    add: (type: BuilderBlockType) => {
      const block = createBuilderBlock(type, kit);
      commit([...current.current.layout, block], block.id);
    },
    append: (block: BuilderBlock) => commit([...current.current.layout, block], block.id),
    update: (id: string, patch: Partial<BuilderBlock>) => commit(updateBlock(current.current.layout, id, patch)),
    move: (id: string, direction: -1 | 1) => {
      const next = moveBlock(current.current.layout, id, direction);
      if (next !== current.current.layout) commit(next);
    },
    duplicate: (id: string) => {
      const result = duplicateBlock(current.current.layout, id);
      if (result.copyId) commit(result.layout, result.copyId);
    },
    remove: (id: string) => {
      const next = deleteBlock(current.current.layout, id);
      if (next !== current.current.layout) commit(next);
    },
    copy: (id: string) => {
      const block = current.current.layout.find((candidate) => candidate.id === id);
      if (block) setClipboard(block);
    },
    paste: () => {
      if (!clipboard) return;
      const result = pasteBlock(current.current.layout, clipboard, selectedId);
      commit(result.layout, result.pastedId);
    },
    startDrag: (id: string | null) => {
      draggedNow.current = id;
      setDragged(id);
    },
    drop: (targetId: string) => {
      const moving = draggedNow.current;
      draggedNow.current = null;
      setDragged(null);
      if (moving === null) return;
      const next = dropBlock(current.current.layout, moving, targetId);
      if (next !== current.current.layout) commit(next);
    },
    // Starters and imported layout files; an imported file's kit renders the new layout.
    replace: (blocks: Layout, select: string | null, renderKit?: BrandKit) => apply(commitLayout(current.current, blocks), select, renderKit),
    insertSaved: (block: BuilderBlock) => {
      const copy = copyBlock(block);
      commit([...current.current.layout, copy], copy.id);
    },
    undo: () => {
      if (current.current.undo.length > 0) apply(undoLayout(current.current));
    },
    redo: () => {
      if (current.current.redo.length > 0) apply(redoLayout(current.current));
    },
    // A source edit: the text as it is goes to the editor, and the layout becomes one custom HTML
    // block with no history.
    editSource: (text: string) => {
      const block = { ...createBuilderBlock('html', kit), content: text };
      const next = freshHistory([block]);
      current.current = next;
      setHistory(next);
      setSelected(block.id);
      onChange(text);
    },
    // The brand kit changed: the same layout, rendered with the new kit, and no undo entry. Headers
    // and footers that show the kit's name follow a rename.
    rerender: (nextKit: BrandKit) => {
      const layout = followBrandName(current.current.layout, kitNow.current, nextKit);
      kitNow.current = nextKit;
      if (layout !== current.current.layout) {
        const next = { ...current.current, layout };
        current.current = next;
        setHistory(next);
      }
      onChange(renderBuilderHtml(layout, nextKit));
    },
  };

  return { layout, history, selectedId, selectedBlock, clipboard, dragged, actions };
}

export type BuilderActions = ReturnType<typeof useBuilderState>['actions'];
