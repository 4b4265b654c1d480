import { describe, expect, it } from 'vitest';
import { createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { alignBlocks, canDistributeSelection, distributeVertically, equalizeVerticalGaps, matchWidths } from './multiBlock';

function text(id: string, margin: [number, number, number, number] = [0, 0, 0, 0], extra: Partial<StudioBlock> = {}): StudioBlock {
  const block = createStudioBlock('text');
  block.id = id;
  block.style.margin = { top: margin[0], right: margin[1], bottom: margin[2], left: margin[3] };
  return { ...block, ...extra };
}

function documentOf(blocks: StudioBlock[]): StudioDocument {
  return {
    id: 'document-1',
    name: 'Test',
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    settings: { width: 640, backgroundColor: '#f3f4f6', contentBackgroundColor: '#ffffff', preheader: '', subject: '' },
    blocks,
  };
}

const margins = (doc: StudioDocument | null, ids: string[]) =>
  ids.map((id) => {
    const block = doc?.blocks.find((entry) => entry.id === id) ?? doc?.blocks.flatMap((entry) => entry.children).find((entry) => entry.id === id);
    const m = block?.style.margin;
    return m ? [m.top, m.right, m.bottom, m.left] : null;
  });

describe('alignBlocks', () => {
  it.each([
    ['center', [[0, 20, 0, 20], [0, 0, 0, 0]]],
    ['left', [[0, 40, 0, 0], [0, 0, 0, 0]]],
    ['right', [[0, 0, 0, 40], [0, 0, 0, 0]]],
  ] as const)('%s splits the horizontal margins', (alignment, expected) => {
    const doc = documentOf([text('a', [0, 30, 0, 10]), text('b')]);
    const result = alignBlocks(doc, ['a', 'b'], alignment);
    expect(margins(result, ['a', 'b'])).toEqual(expected);
    expect(result?.blocks.map((block) => block.style.typography.align)).toEqual([alignment, alignment]);
    expect(result?.updatedAt).not.toBe(doc.updatedAt);
    expect(doc.blocks[0].style.margin.left).toBe(10);
  });

  it.each([
    ['top', 4],
    ['bottom', 30],
    ['middle', 15],
  ] as const)('%s sets every top margin', (alignment, top) => {
    const doc = documentOf([text('a', [4, 0, 0, 0]), text('b', [11, 0, 0, 0]), text('c', [30, 0, 0, 0])]);
    expect(alignBlocks(doc, ['a', 'b', 'c'], alignment)?.blocks.map((block) => block.style.margin.top)).toEqual([top, top, top]);
  });

  it('leaves locked blocks out, and does nothing when fewer than two remain or nothing changes', () => {
    const doc = documentOf([text('a', [0, 30, 0, 10]), text('b', [0, 0, 0, 0], { locked: true }), text('c')]);
    expect(alignBlocks(doc, ['a', 'b'], 'center')).toBeNull();
    const result = alignBlocks(doc, ['a', 'b', 'c', 'a', 'missing'], 'right');
    expect(margins(result, ['a', 'b', 'c'])).toEqual([[0, 0, 0, 40], [0, 0, 0, 0], [0, 0, 0, 0]]);
    expect(result?.blocks[1].style.typography.align).toBe('left');
    expect(alignBlocks(result as StudioDocument, ['a', 'c'], 'right')).toBeNull();
  });
});

describe('equalizeVerticalGaps', () => {
  it('spreads the rounded mean gap in selection-independent document order', () => {
    const doc = documentOf([text('a', [5, 0, 4, 0]), text('b', [6, 0, 20, 0]), text('c', [1, 0, 9, 0])]);
    // gaps: 4 + 6 = 10 and 20 + 1 = 21; mean 15.5 rounds to 16
    const result = equalizeVerticalGaps(doc, ['c', 'a', 'b']);
    expect(margins(result, ['a', 'b', 'c'])).toEqual([
      [5, 0, 8, 0],
      [8, 0, 8, 0],
      [8, 0, 9, 0],
    ]);
  });

  it('needs three blocks of one parent', () => {
    const section = createStudioBlock('section');
    section.id = 's';
    section.children = [text('x'), text('y')];
    const doc = documentOf([text('a'), section, text('b')]);
    expect(equalizeVerticalGaps(doc, ['a', 'b'])).toBeNull();
    expect(equalizeVerticalGaps(doc, ['a', 'b', 'x'])).toBeNull();
    expect(canDistributeSelection(doc, ['a', 'b', 'x'])).toBe(false);
    expect(canDistributeSelection(doc, ['a', 'b', 's'])).toBe(true);
  });
});

describe('distributeVertically', () => {
  it.each([
    ['indices 0, 1 and 5: the middle one moves to 3', ['b0', 'b1', 'b5'], ['b0', 'b2', 'b3', 'b1', 'b4', 'b5']],
    ['selection order does not matter', ['b5', 'b0', 'b1'], ['b0', 'b2', 'b3', 'b1', 'b4', 'b5']],
    ['four blocks over 0..6', ['b0', 'b1', 'b2', 'b6'], ['b0', 'b3', 'b1', 'b4', 'b2', 'b5', 'b6']],
  ])('%s', (_name, selected, order) => {
    const ids = order.length === 7 ? ['b0', 'b1', 'b2', 'b3', 'b4', 'b5', 'b6'] : ['b0', 'b1', 'b2', 'b3', 'b4', 'b5'];
    const doc = documentOf(ids.map((id) => text(id)));
    expect(distributeVertically(doc, selected)?.blocks.map((block) => block.id)).toEqual(order);
  });

  it('changes nothing when the blocks are already evenly spread', () => {
    const doc = documentOf(['b0', 'b1', 'b2'].map((id) => text(id)));
    expect(distributeVertically(doc, ['b0', 'b1', 'b2'])).toBeNull();
  });

  it('works inside a section', () => {
    const section = createStudioBlock('section');
    section.id = 's';
    section.children = ['c0', 'c1', 'c2', 'c3', 'c4'].map((id) => text(id));
    const doc = documentOf([section]);
    expect(distributeVertically(doc, ['c0', 'c1', 'c4'])?.blocks[0].children.map((block) => block.id)).toEqual(['c0', 'c2', 'c1', 'c3', 'c4']);
  });
});

describe('matchWidths', () => {
  it('copies width and maximum width from the last selected block', () => {
    const doc = documentOf([text('a'), text('b'), text('c')]);
    doc.blocks[0].style.maxWidth = 300;
    doc.blocks[2].style.width = '60%';
    const result = matchWidths(doc, ['a', 'b', 'c']);
    expect(result?.blocks.map((block) => [block.style.width, block.style.maxWidth])).toEqual([
      ['60%', undefined],
      ['60%', undefined],
      ['60%', undefined],
    ]);
    expect('maxWidth' in (result as StudioDocument).blocks[0].style).toBe(false);
  });
});
