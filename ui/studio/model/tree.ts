// Walking and searching a document's block tree.

import type { StudioBlock } from './types';

export interface StudioBlockLocation {
  block: StudioBlock;
  // The containing block, or null at the top level.
  parent: StudioBlock | null;
  // The list the block sits in and its index there.
  siblings: StudioBlock[];
  index: number;
  depth: number;
}

function childrenOf(block: StudioBlock): StudioBlock[] {
  return Array.isArray(block.children) ? block.children : [];
}

// Visits every block in document order (a block, then its children), hidden ones included.
export function walkStudioBlocks(
  blocks: readonly StudioBlock[],
  visit: (block: StudioBlock, parent: StudioBlock | null, depth: number) => void,
  parent: StudioBlock | null = null,
  depth = 0,
): void {
  for (const block of blocks) {
    visit(block, parent, depth);
    walkStudioBlocks(childrenOf(block), visit, block, depth + 1);
  }
}

export function flattenStudioBlocks(blocks: readonly StudioBlock[]): StudioBlock[] {
  const out: StudioBlock[] = [];
  walkStudioBlocks(blocks, (block) => out.push(block));
  return out;
}

export function locateStudioBlock(blocks: StudioBlock[], id: string, parent: StudioBlock | null = null, depth = 0): StudioBlockLocation | null {
  for (let index = 0; index < blocks.length; index += 1) {
    const block = blocks[index];
    if (block.id === id) return { block, parent, siblings: blocks, index, depth };
    const found = locateStudioBlock(childrenOf(block), id, block, depth + 1);
    if (found) return found;
  }
  return null;
}

export function findStudioBlock(blocks: StudioBlock[], id: string | null | undefined): StudioBlock | null {
  if (!id) return null;
  return locateStudioBlock(blocks, id)?.block ?? null;
}

// True when `candidate` is `ancestor` itself or lies anywhere inside it.
export function isSelfOrDescendant(ancestor: StudioBlock, candidateId: string): boolean {
  if (ancestor.id === candidateId) return true;
  return childrenOf(ancestor).some((child) => isSelfOrDescendant(child, candidateId));
}

export function countStudioBlocks(blocks: readonly StudioBlock[]): number {
  return flattenStudioBlocks(blocks).length;
}
