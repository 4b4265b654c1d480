// Document transformations shared by the editor's actions and other studio tools. Each works on
// a copy and leaves its input untouched.

import { deepCopy, nowIso } from '../model/ids';
import { isStudioContainerType, type StudioBlock, type StudioBlockPatch, type StudioBlockStyle, type StudioDocument, type StudioStylePatch } from '../model/types';
import { findStudioBlock, isSelfOrDescendant, locateStudioBlock } from '../model/tree';

function clampIndex(index: number | undefined, length: number): number {
  if (index === undefined || !Number.isFinite(index)) return length;
  return Math.min(Math.max(0, Math.trunc(index)), length);
}

// Inserts a block into a section or columns block named by parentId, else into the top level;
// the index is clamped to the list, and an absent index appends.
export function insertStudioBlock(document: StudioDocument, block: StudioBlock, parentId: string | null = null, index?: number): StudioDocument {
  const copy = deepCopy(document);
  insertInto(copy, deepCopy(block), parentId, index);
  copy.updatedAt = nowIso();
  return copy;
}

function insertInto(document: StudioDocument, block: StudioBlock, parentId: string | null, index?: number): void {
  const parent = findStudioBlock(document.blocks, parentId);
  const list = parent && isStudioContainerType(parent.type) ? parent.children : document.blocks;
  list.splice(clampIndex(index, list.length), 0, block);
}

// Every field of the patch replaces the style's, except the four records, whose given fields are
// merged into the existing ones.
export function mergeStudioStyle(style: StudioBlockStyle, patch: StudioStylePatch | undefined): StudioBlockStyle {
  if (!patch) return deepCopy(style);
  const merged: StudioBlockStyle = { ...deepCopy(style) };
  for (const [key, value] of Object.entries(patch) as [keyof StudioStylePatch, unknown][]) {
    if (value === undefined) continue;
    if (key === 'padding' || key === 'margin' || key === 'border' || key === 'typography') {
      (merged as unknown as Record<string, unknown>)[key] = { ...(style[key] ?? {}), ...(value as object) };
    } else {
      (merged as unknown as Record<string, unknown>)[key] = value;
    }
  }
  return merged;
}

// Applies a block patch in place: plain fields are replaced, a style is merged.
export function applyBlockPatch(block: StudioBlock, patch: StudioBlockPatch): void {
  for (const [key, value] of Object.entries(patch)) {
    if (key === 'style') block.style = mergeStudioStyle(block.style, value as StudioStylePatch);
    else if (value === undefined) delete (block as unknown as Record<string, unknown>)[key];
    else (block as unknown as Record<string, unknown>)[key] = deepCopy(value);
  }
}

// The ids that lie inside another of the given blocks are left out (a subtree goes as a whole).
export function topMostIds(blocks: StudioBlock[], ids: readonly string[]): string[] {
  const present = [...new Set(ids)].filter((id) => findStudioBlock(blocks, id));
  return present.filter(
    (id) =>
      !present.some((other) => {
        if (other === id) return false;
        const outer = findStudioBlock(blocks, other);
        return outer !== null && isSelfOrDescendant(outer, id);
      }),
  );
}

export function removeStudioBlock(document: StudioDocument, id: string): StudioBlock | null {
  const location = locateStudioBlock(document.blocks, id);
  if (!location) return null;
  location.siblings.splice(location.index, 1);
  return location.block;
}

// Moving a block to a container and insertion position counted before its removal. Null when
// nothing moves: the block is missing or locked, or the target is the block or lies inside it.
export function moveStudioBlock(document: StudioDocument, id: string, parentId: string | null, index: number): StudioDocument | null {
  const location = locateStudioBlock(document.blocks, id);
  if (!location || location.block.locked) return null;
  if (parentId !== null && isSelfOrDescendant(location.block, parentId)) return null;
  const copy = deepCopy(document);
  const own = locateStudioBlock(copy.blocks, id);
  if (!own) return null;
  const ownParentId = own.parent ? own.parent.id : null;
  own.siblings.splice(own.index, 1);
  let target = Number.isFinite(index) ? Math.max(0, Math.trunc(index)) : 0;
  // Only an existing container is a target parent; any other id lands on the top level.
  const targetParent = findStudioBlock(copy.blocks, parentId);
  const effectiveParentId = targetParent && isStudioContainerType(targetParent.type) ? targetParent.id : null;
  if (ownParentId === effectiveParentId && own.index < target) target -= 1;
  // Back where it was: the document is handed back unchanged (no undo step).
  if (ownParentId === effectiveParentId && Math.min(target, own.siblings.length) === own.index) return document;
  insertInto(copy, own.block, parentId, target);
  copy.updatedAt = nowIso();
  return copy;
}
