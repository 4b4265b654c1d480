// The single state store of the design studio: the document being edited, the selection, the
// undo and redo lists, the internal clipboard and the editor's interface state. Every edit goes
// through these actions. The store is not persisted itself (the editor saves the document).

import { create } from 'zustand';
import { createDefaultStudioDocument, reidentifyStudioBlock } from '../model/blocks';
import { deepCopy, nowIso } from '../model/ids';
import { findStudioBlock, flattenStudioBlocks, locateStudioBlock } from '../model/tree';
import type { StudioBlock, StudioBlockPatch, StudioDocument, StudioStylePatch } from '../model/types';
import { alignBlocks, distributeVertically, equalizeVerticalGaps, matchWidths, type BlockAlignment } from '../layout/multiBlock';
import { applyBlockPatch, insertStudioBlock, mergeStudioStyle, moveStudioBlock, removeStudioBlock, topMostIds } from './documentOps';
import {
  coalescing,
  keepFirst,
  keepLast,
  resetCoalescing,
  selectionKey,
  structureKey,
  STUDIO_COALESCE_WINDOW_MS,
  type StudioHistoryEntry,
  type StudioSelection,
} from './history';

export type StudioMode = 'design' | 'preview';
export type StudioDevice = 'desktop' | 'tablet' | 'mobile';

export interface StudioUiState {
  mode: StudioMode;
  device: StudioDevice;
  leftPanelOpen: boolean;
  rightPanelOpen: boolean;
  zoom: number;
  isSaving: boolean;
  lastSavedAt: string | null;
}

export interface StudioClipboard {
  blocks: StudioBlock[];
}

export interface StudioEditorState {
  document: StudioDocument;
  selection: StudioSelection;
  historyPast: StudioHistoryEntry[];
  historyFuture: StudioHistoryEntry[];
  clipboard: StudioClipboard;
  ui: StudioUiState;

  setDocument: (document: StudioDocument, record?: boolean) => void;
  updateDocument: (change: (document: StudioDocument) => StudioDocument | void, record?: boolean) => void;
  selectBlock: (id: string | null, parentId?: string | null) => void;
  toggleBlockSelection: (id: string, parentId?: string | null) => void;
  selectBlocks: (ids: readonly string[], preferredPrimary?: string | null) => void;
  clearSelection: () => void;
  updateSelectedBlock: (patch: StudioBlockPatch) => void;
  updateSelectedBlocks: (patch: StudioBlockPatch) => void;
  updateSelectedBlockStyle: (patch: StudioStylePatch) => void;
  updateBlockStyleById: (id: string, patch: StudioStylePatch) => void;
  deleteSelectedBlock: () => void;
  deleteSelectedBlocks: () => void;
  duplicateSelectedBlock: () => void;
  duplicateSelectedBlocks: () => void;
  setSelectedBlocksLocked: (locked: boolean) => void;
  setSelectedBlocksHidden: (hidden: boolean) => void;
  renameBlock: (id: string, name: string) => void;
  setBlockLocked: (id: string, locked: boolean) => void;
  setBlockHidden: (id: string, hidden: boolean) => void;
  moveBlockRelative: (id: string, direction: 'up' | 'down') => void;
  alignSelectedBlocks: (alignment: BlockAlignment) => void;
  equalizeSelectedVerticalGaps: () => void;
  distributeSelectedVertically: () => void;
  matchSelectedWidths: () => void;
  addBlock: (block: StudioBlock, parentId?: string | null, index?: number) => void;
  moveBlock: (id: string, parentId: string | null, index: number) => void;
  copySelectedBlock: () => void;
  pasteBlock: () => void;
  undo: () => void;
  redo: () => void;
  setMode: (mode: StudioMode) => void;
  setDevice: (device: StudioDevice) => void;
  setZoom: (zoom: number) => void;
  setLeftPanelOpen: (open: boolean) => void;
  setRightPanelOpen: (open: boolean) => void;
  setSaving: (saving: boolean) => void;
  markSaved: () => void;
  resetStudio: (document?: StudioDocument) => void;
}

export const STUDIO_ZOOM_MIN = 25;
export const STUDIO_ZOOM_MAX = 200;

export function clampStudioZoom(zoom: number, current = 100): number {
  if (!Number.isFinite(zoom)) return current;
  return Math.min(STUDIO_ZOOM_MAX, Math.max(STUDIO_ZOOM_MIN, Math.round(zoom)));
}

const EMPTY_SELECTION: StudioSelection = { blockId: null, blockIds: [], parentId: null };

function initialUi(): StudioUiState {
  return { mode: 'design', device: 'desktop', leftPanelOpen: true, rightPanelOpen: true, zoom: 100, isSaving: false, lastSavedAt: null };
}

type Data = Pick<StudioEditorState, 'document' | 'selection' | 'historyPast' | 'historyFuture' | 'clipboard' | 'ui'>;

function snapshot(state: Data): StudioHistoryEntry {
  return { document: deepCopy(state.document), selectedBlockId: state.selection.blockId, timestamp: Date.now() };
}

// The state after replacing the document; a recorded change may open a new undo step.
function commit(state: Data, next: StudioDocument, record: boolean): Partial<Data> {
  if (!record) return { document: next };
  const now = Date.now();
  const selKey = selectionKey(state.selection);
  const strKey = structureKey(next);
  const joins =
    state.historyFuture.length === 0 &&
    now - coalescing.at <= STUDIO_COALESCE_WINDOW_MS &&
    selKey === coalescing.selectionKey &&
    strKey === coalescing.structureKey;
  const historyPast = joins ? state.historyPast : keepLast([...state.historyPast, snapshot(state)]);
  coalescing.at = now;
  coalescing.selectionKey = selKey;
  coalescing.structureKey = strKey;
  return { document: next, historyPast, historyFuture: [] };
}

function parentIdOf(document: StudioDocument, id: string): string | null {
  return locateStudioBlock(document.blocks, id)?.parent?.id ?? null;
}

// The selected ids that still exist, in selection order (the primary alone when the list is empty).
function selectedIds(state: Data): string[] {
  const ids = state.selection.blockIds.length > 0 ? state.selection.blockIds : state.selection.blockId ? [state.selection.blockId] : [];
  return [...new Set(ids)].filter((id) => findStudioBlock(state.document.blocks, id));
}

export const useStudioEditorStore = create<StudioEditorState>()((set, get) => {
  // Runs `change` on a copy of the document; nothing happens when it reports no change.
  function edit(change: (document: StudioDocument) => boolean, extra?: (document: StudioDocument) => Partial<Data>): void {
    const state = get();
    const copy = deepCopy(state.document);
    if (!change(copy)) return;
    copy.updatedAt = nowIso();
    set({ ...commit(state, copy, true), ...(extra ? extra(copy) : {}) });
  }

  function store(next: StudioDocument | null): void {
    if (!next) return;
    set(commit(get(), next, true));
  }

  function moveEntry(from: 'historyPast' | 'historyFuture'): void {
    resetCoalescing();
    const state = get();
    const list = state[from];
    if (list.length === 0) return;
    const entry = from === 'historyPast' ? list[list.length - 1] : list[0];
    const current = snapshot(state);
    const selection: StudioSelection = entry.selectedBlockId
      ? { blockId: entry.selectedBlockId, blockIds: [entry.selectedBlockId], parentId: null }
      : { ...EMPTY_SELECTION };
    if (from === 'historyPast') {
      set({
        document: deepCopy(entry.document),
        selection,
        historyPast: list.slice(0, -1),
        historyFuture: keepFirst([current, ...state.historyFuture]),
      });
    } else {
      set({
        document: deepCopy(entry.document),
        selection,
        historyFuture: list.slice(1),
        historyPast: keepLast([...state.historyPast, current]),
      });
    }
  }

  function setFlag(ids: string[], field: 'locked' | 'hidden', value: boolean): void {
    if (ids.length === 0) return;
    edit((document) => {
      let changed = false;
      for (const id of ids) {
        const block = findStudioBlock(document.blocks, id);
        if (block && (block[field] === true) !== value) {
          block[field] = value;
          changed = true;
        }
      }
      return changed;
    });
  }

  return {
    document: createDefaultStudioDocument(),
    selection: { ...EMPTY_SELECTION },
    historyPast: [],
    historyFuture: [],
    clipboard: { blocks: [] },
    ui: initialUi(),

    setDocument(document, record = true) {
      const copy = deepCopy(document);
      copy.updatedAt = nowIso();
      set(commit(get(), copy, record));
    },

    updateDocument(change, record = true) {
      const copy = deepCopy(get().document);
      const result = change(copy);
      const next = result ?? copy;
      next.updatedAt = nowIso();
      set(commit(get(), next, record));
    },

    selectBlock(id, parentId = null) {
      set({ selection: id ? { blockId: id, blockIds: [id], parentId } : { blockId: null, blockIds: [], parentId } });
    },

    toggleBlockSelection(id, parentId = null) {
      const { blockIds } = get().selection;
      if (blockIds.includes(id)) {
        const remaining = blockIds.filter((selected) => selected !== id);
        const primary = remaining.length > 0 ? remaining[remaining.length - 1] : null;
        set({ selection: { blockId: primary, blockIds: remaining, parentId: primary ? parentId : null } });
      } else {
        set({ selection: { blockId: id, blockIds: [...blockIds, id], parentId } });
      }
    },

    selectBlocks(ids, preferredPrimary = null) {
      const { document } = get();
      const kept = [...new Set(ids)].filter((id) => findStudioBlock(document.blocks, id));
      const primary = preferredPrimary && kept.includes(preferredPrimary) ? preferredPrimary : kept.length > 0 ? kept[kept.length - 1] : null;
      set({ selection: { blockId: primary, blockIds: kept, parentId: primary ? parentIdOf(document, primary) : null } });
    },

    clearSelection() {
      set({ selection: { ...EMPTY_SELECTION } });
    },

    updateSelectedBlock(patch) {
      const id = get().selection.blockId;
      if (!id) return;
      edit((document) => {
        const block = findStudioBlock(document.blocks, id);
        if (!block) return false;
        applyBlockPatch(block, patch);
        return true;
      });
    },

    updateSelectedBlocks(patch) {
      const ids = selectedIds(get());
      if (ids.length === 0) return;
      edit((document) => {
        for (const id of ids) {
          const block = findStudioBlock(document.blocks, id);
          if (block) applyBlockPatch(block, patch);
        }
        return true;
      });
    },

    updateSelectedBlockStyle(patch) {
      const id = get().selection.blockId;
      if (id) get().updateBlockStyleById(id, patch);
    },

    updateBlockStyleById(id, patch) {
      edit((document) => {
        const block = findStudioBlock(document.blocks, id);
        if (!block) return false;
        block.style = mergeStudioStyle(block.style, patch);
        return true;
      });
    },

    deleteSelectedBlock() {
      const id = get().selection.blockId;
      if (!id) return;
      const block = findStudioBlock(get().document.blocks, id);
      if (!block || block.locked) return;
      edit((document) => removeStudioBlock(document, id) !== null, () => ({ selection: { ...EMPTY_SELECTION } }));
    },

    deleteSelectedBlocks() {
      const state = get();
      const ids = topMostIds(state.document.blocks, selectedIds(state)).filter((id) => !findStudioBlock(state.document.blocks, id)?.locked);
      if (ids.length === 0) return;
      edit(
        (document) => {
          for (const id of ids) removeStudioBlock(document, id);
          return true;
        },
        () => ({ selection: { ...EMPTY_SELECTION } }),
      );
    },

    duplicateSelectedBlock() {
      const id = get().selection.blockId;
      if (!id) return;
      let copyId = '';
      let parentId: string | null = null;
      edit(
        (document) => {
          const location = locateStudioBlock(document.blocks, id);
          if (!location) return false;
          const copy = reidentifyStudioBlock(location.block);
          copyId = copy.id;
          parentId = location.parent?.id ?? null;
          location.siblings.splice(location.index + 1, 0, copy);
          return true;
        },
        () => ({ selection: { blockId: copyId, blockIds: [copyId], parentId } }),
      );
    },

    duplicateSelectedBlocks() {
      const state = get();
      const ids = topMostIds(state.document.blocks, selectedIds(state));
      if (ids.length === 0) return;
      const copies = new Set<string>();
      edit(
        (document) => {
          for (const id of ids) {
            const location = locateStudioBlock(document.blocks, id);
            if (!location) continue;
            const copy = reidentifyStudioBlock(location.block);
            copies.add(copy.id);
            location.siblings.splice(location.index + 1, 0, copy);
          }
          return copies.size > 0;
        },
        (document) => {
          const ordered = flattenStudioBlocks(document.blocks)
            .map((block) => block.id)
            .filter((id) => copies.has(id));
          return { selection: { blockId: ordered[ordered.length - 1] ?? null, blockIds: ordered, parentId: null } };
        },
      );
    },

    setSelectedBlocksLocked(locked) {
      setFlag(selectedIds(get()), 'locked', locked);
    },

    setSelectedBlocksHidden(hidden) {
      setFlag(selectedIds(get()), 'hidden', hidden);
    },

    renameBlock(id, name) {
      const trimmed = name.trim();
      if (!trimmed) return;
      edit((document) => {
        const block = findStudioBlock(document.blocks, id);
        if (!block) return false;
        block.name = trimmed;
        return true;
      });
    },

    setBlockLocked(id, locked) {
      setFlag([id], 'locked', locked);
    },

    setBlockHidden(id, hidden) {
      setFlag([id], 'hidden', hidden);
    },

    moveBlockRelative(id, direction) {
      const location = locateStudioBlock(get().document.blocks, id);
      if (!location || location.block.locked) return;
      if (direction === 'up' && location.index === 0) return;
      if (direction === 'down' && location.index === location.siblings.length - 1) return;
      const target = direction === 'up' ? location.index - 1 : location.index + 2;
      get().moveBlock(id, location.parent?.id ?? null, target);
    },

    alignSelectedBlocks(alignment) {
      store(alignBlocks(get().document, get().selection.blockIds, alignment));
    },

    equalizeSelectedVerticalGaps() {
      store(equalizeVerticalGaps(get().document, get().selection.blockIds));
    },

    distributeSelectedVertically() {
      store(distributeVertically(get().document, get().selection.blockIds));
    },

    matchSelectedWidths() {
      store(matchWidths(get().document, get().selection.blockIds));
    },

    addBlock(block, parentId = null, index) {
      const state = get();
      const next = insertStudioBlock(state.document, block, parentId, index);
      set({ ...commit(state, next, true), selection: { blockId: block.id, blockIds: [block.id], parentId } });
    },

    moveBlock(id, parentId, index) {
      const state = get();
      const next = moveStudioBlock(state.document, id, parentId, index);
      if (!next) return;
      const selection = { blockId: id, blockIds: [id], parentId };
      if (next === state.document) set({ selection });
      else set({ ...commit(state, next, true), selection });
    },

    copySelectedBlock() {
      const state = get();
      const ids = topMostIds(state.document.blocks, selectedIds(state));
      const blocks = ids.map((id) => findStudioBlock(state.document.blocks, id)).filter((block): block is StudioBlock => block !== null);
      if (blocks.length === 0) return;
      set({ clipboard: { blocks: blocks.map((block) => deepCopy(block)) } });
    },

    pasteBlock() {
      const state = get();
      if (state.clipboard.blocks.length === 0) return;
      const parentId = state.selection.parentId;
      const pasted = state.clipboard.blocks.map((block) => reidentifyStudioBlock(block));
      let next = state.document;
      for (const block of pasted) next = insertStudioBlock(next, block, parentId);
      const ids = pasted.map((block) => block.id);
      set({ ...commit(state, next, true), selection: { blockId: ids[ids.length - 1], blockIds: ids, parentId } });
    },

    undo() {
      moveEntry('historyPast');
    },

    redo() {
      moveEntry('historyFuture');
    },

    setMode(mode) {
      set({ ui: { ...get().ui, mode } });
    },

    setDevice(device) {
      set({ ui: { ...get().ui, device } });
    },

    setZoom(zoom) {
      set({ ui: { ...get().ui, zoom: clampStudioZoom(zoom, get().ui.zoom) } });
    },

    setLeftPanelOpen(open) {
      set({ ui: { ...get().ui, leftPanelOpen: open } });
    },

    setRightPanelOpen(open) {
      set({ ui: { ...get().ui, rightPanelOpen: open } });
    },

    setSaving(saving) {
      set({ ui: { ...get().ui, isSaving: saving } });
    },

    markSaved() {
      set({ ui: { ...get().ui, isSaving: false, lastSavedAt: nowIso() } });
    },

    resetStudio(document) {
      resetCoalescing();
      set({
        document: deepCopy(document ?? createDefaultStudioDocument()),
        selection: { ...EMPTY_SELECTION },
        historyPast: [],
        historyFuture: [],
        clipboard: { blocks: [] },
        ui: { ...get().ui, isSaving: false, lastSavedAt: null },
      });
    },
  };
});

export type StudioEditorStore = typeof useStudioEditorStore;
