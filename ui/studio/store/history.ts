// Undo history of the editor: entries, the two keys that decide whether an edit joins the
// previous step, and the coalescing memory.

import type { StudioBlock, StudioDocument } from '../model/types';

export const STUDIO_HISTORY_LIMIT = 100;
export const STUDIO_COALESCE_WINDOW_MS = 650;

export interface StudioHistoryEntry {
  document: StudioDocument;
  selectedBlockId: string | null;
  timestamp: number;
}

export interface StudioSelection {
  blockId: string | null;
  blockIds: string[];
  parentId: string | null;
}

export function selectionKey(selection: StudioSelection): string {
  return `${selection.blockId ?? 'none'}:${[...selection.blockIds].sort().join(',')}`;
}

function blockKey(block: StudioBlock): string {
  return `${block.id}:${block.type}[${(block.children ?? []).map(blockKey).join('|')}]`;
}

export function structureKey(document: StudioDocument): string {
  return document.blocks.map(blockKey).join('|');
}

export interface CoalescingMemory {
  at: number;
  selectionKey: string;
  structureKey: string;
}

// One editor store exists; its coalescing memory lives beside it.
export const coalescing: CoalescingMemory = { at: 0, selectionKey: '', structureKey: '' };

export function resetCoalescing(): void {
  coalescing.at = 0;
  coalescing.selectionKey = '';
  coalescing.structureKey = '';
}

export function keepLast<T>(list: T[], limit = STUDIO_HISTORY_LIMIT): T[] {
  return list.length > limit ? list.slice(list.length - limit) : list;
}

export function keepFirst<T>(list: T[], limit = STUDIO_HISTORY_LIMIT): T[] {
  return list.length > limit ? list.slice(0, limit) : list;
}
