// Which aspects of a component differ between a snapshot and the current master.

import type { StudioBlock } from '../model/types';
import type { StudioComponent } from './types';

function typeTree(block: StudioBlock): unknown {
  return [block.type, (block.children ?? []).map(typeTree)];
}

export function componentSnapshotChanges(snapshot: StudioComponent, current: StudioComponent): Record<'Structure' | 'Content' | 'Style' | 'Metadata', boolean> {
  const a = snapshot.rootBlock;
  const b = current.rootBlock;
  const fields = (block: StudioBlock) => JSON.stringify([block.name, block.content, block.href, block.src, block.alt]);
  return {
    Structure: JSON.stringify(typeTree(a)) !== JSON.stringify(typeTree(b)),
    Content: fields(a) !== fields(b),
    Style: JSON.stringify(a.style) !== JSON.stringify(b.style),
    Metadata:
      snapshot.name !== current.name ||
      snapshot.description !== current.description ||
      snapshot.category !== current.category ||
      JSON.stringify(snapshot.tags) !== JSON.stringify(current.tags),
  };
}
