// The multi-block layout operations behind the selection toolbar and its shortcuts. Each works on
// a copy of the document and returns it only when something changed (with `updatedAt` now), or
// null; locked blocks are left out of all of them.
import { deepCopy, nowIso } from '../model/ids';
import type { StudioBlock, StudioDocument } from '../model/types';
import { locateStudioBlock } from '../model/tree';

export type BlockAlignment = 'left' | 'center' | 'right' | 'top' | 'middle' | 'bottom';

interface BlockLocation {
  block: StudioBlock;
  parentId: string | null;
  siblings: StudioBlock[];
  index: number;
}

function locateBlock(document: StudioDocument, id: string): BlockLocation | null {
  const found = locateStudioBlock(document.blocks, id);
  return found ? { block: found.block, parentId: found.parent?.id ?? null, siblings: found.siblings, index: found.index } : null;
}

// The selected ids that exist, without repeats, in selection order.
function existingLocations(document: StudioDocument, ids: readonly string[]): BlockLocation[] {
  const seen = new Set<string>();
  const found: BlockLocation[] = [];
  for (const id of ids) {
    if (seen.has(id)) continue;
    seen.add(id);
    const location = locateBlock(document, id);
    if (location) found.push(location);
  }
  return found;
}

function unlocked(document: StudioDocument, ids: readonly string[]): BlockLocation[] {
  return existingLocations(document, ids).filter((location) => location.block.locked !== true);
}

function sameParent(locations: BlockLocation[]): boolean {
  return locations.every((location) => location.parentId === locations[0].parentId);
}

// Distributing (and equal gaps) needs three or more selected blocks of the same parent.
export function canDistributeSelection(document: StudioDocument, ids: readonly string[]): boolean {
  const found = existingLocations(document, ids);
  return found.length >= 3 && sameParent(found);
}

function finish(before: StudioDocument, after: StudioDocument): StudioDocument | null {
  if (JSON.stringify(before.blocks) === JSON.stringify(after.blocks)) return null;
  after.updatedAt = nowIso();
  return after;
}

function margin(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

export function alignBlocks(document: StudioDocument, ids: readonly string[], alignment: BlockAlignment): StudioDocument | null {
  const copy = deepCopy(document);
  const targets = unlocked(copy, ids).map((location) => location.block);
  if (targets.length < 2) return null;
  if (alignment === 'left' || alignment === 'center' || alignment === 'right') {
    for (const block of targets) {
      const total = Math.max(0, margin(block.style.margin.left) + margin(block.style.margin.right));
      const left = alignment === 'left' ? 0 : alignment === 'right' ? total : Math.floor(total / 2);
      block.style.margin.left = left;
      block.style.margin.right = total - left;
      block.style.typography.align = alignment;
    }
  } else {
    const tops = targets.map((block) => margin(block.style.margin.top));
    const top =
      alignment === 'top'
        ? Math.min(...tops)
        : alignment === 'bottom'
          ? Math.max(...tops)
          : Math.round(tops.reduce((sum, value) => sum + value, 0) / tops.length);
    for (const block of targets) block.style.margin.top = top;
  }
  return finish(document, copy);
}

// Ordered by their place among the siblings, when there are three or more of one parent.
function siblingsInOrder(document: StudioDocument, ids: readonly string[]): BlockLocation[] | null {
  const targets = unlocked(document, ids);
  if (targets.length < 3 || !sameParent(targets)) return null;
  return [...targets].sort((a, b) => a.index - b.index);
}

export function equalizeVerticalGaps(document: StudioDocument, ids: readonly string[]): StudioDocument | null {
  const copy = deepCopy(document);
  const ordered = siblingsInOrder(copy, ids);
  if (!ordered) return null;
  const blocks = ordered.map((location) => location.block);
  let sum = 0;
  for (let index = 0; index + 1 < blocks.length; index += 1) {
    sum += margin(blocks[index].style.margin.bottom) + margin(blocks[index + 1].style.margin.top);
  }
  const gap = Math.max(0, Math.round(sum / (blocks.length - 1)));
  const half = Math.floor(gap / 2);
  blocks.forEach((block, index) => {
    if (index < blocks.length - 1) block.style.margin.bottom = half;
    if (index > 0) block.style.margin.top = gap - half;
  });
  return finish(document, copy);
}

export function distributeVertically(document: StudioDocument, ids: readonly string[]): StudioDocument | null {
  const copy = deepCopy(document);
  const ordered = siblingsInOrder(copy, ids);
  if (!ordered) return null;
  const siblings = ordered[0].siblings;
  const first = ordered[0].index;
  const last = ordered[ordered.length - 1].index;
  const count = ordered.length;
  const places = new Map<number, StudioBlock>();
  ordered.forEach((location, i) => places.set(Math.round(first + ((last - first) * i) / (count - 1)), location.block));
  const chosen = new Set(ordered.map((location) => location.block));
  const others = siblings.filter((block) => !chosen.has(block));
  const arranged: StudioBlock[] = [];
  for (let index = 0; index < siblings.length; index += 1) {
    const placed = places.get(index);
    arranged.push(placed ?? (others.shift() as StudioBlock));
  }
  siblings.splice(0, siblings.length, ...arranged);
  return finish(document, copy);
}

export function matchWidths(document: StudioDocument, ids: readonly string[]): StudioDocument | null {
  const copy = deepCopy(document);
  const targets = unlocked(copy, ids).map((location) => location.block);
  if (targets.length < 2) return null;
  const reference = targets[targets.length - 1].style;
  for (const block of targets) {
    block.style.width = reference.width;
    if (reference.maxWidth === undefined) delete block.style.maxWidth;
    else block.style.maxWidth = reference.maxWidth;
  }
  return finish(document, copy);
}
