// What the block context menu offers for a selection: its title, the lock and visibility wording,
// which move items are possible, and where it opens.
import { locateStudioBlock } from '../model/tree';
import type { StudioDocument } from '../model/types';

export interface ContextMenuModel {
  noun: string;
  title: string;
  lockLabel: string;
  hideLabel: string;
  allLocked: boolean;
  allHidden: boolean;
  canMoveUp: boolean;
  canMoveDown: boolean;
}

export function contextMenuModel(document: StudioDocument, selectedIds: readonly string[], primaryId: string | null): ContextMenuModel {
  const ids = selectedIds.length > 0 ? selectedIds : primaryId ? [primaryId] : [];
  const blocks = ids.map((id) => locateStudioBlock(document.blocks, id)).filter((found) => found !== null);
  const noun = ids.length > 1 ? `${ids.length} blocks` : 'Block';
  const allLocked = blocks.length > 0 && blocks.every((found) => found.block.locked === true);
  const allHidden = blocks.length > 0 && blocks.every((found) => found.block.hidden === true);
  const single = ids.length === 1 && blocks.length === 1 ? blocks[0] : null;
  return {
    noun,
    title: `${noun} actions`,
    lockLabel: `${allLocked ? 'Unlock' : 'Lock'} ${noun.toLowerCase()}`,
    hideLabel: `${allHidden ? 'Show' : 'Hide'} ${noun.toLowerCase()}`,
    allLocked,
    allHidden,
    canMoveUp: single !== null && single.index > 0,
    canMoveDown: single !== null && single.index < single.siblings.length - 1,
  };
}

// The menu opens at the pointer, but never so far right or down that it would leave the window.
export function contextMenuPosition(x: number, y: number, windowWidth: number, windowHeight: number): { x: number; y: number } {
  return { x: Math.min(x, windowWidth - 230), y: Math.min(y, windowHeight - 320) };
}
