import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import { flattenStudioBlocks } from '../model/tree';
import type { StudioBlock, StudioDocument } from '../model/types';
import { copyStudioSelection, pasteStudioBlocks, selectAdjacentStudioBlock, selectAllStudioBlocks } from './commands';
import { studioClipboardText } from './clipboard';
import { useStudioEditorStore as store } from './studioEditorStore';

function docOf(...blocks: StudioBlock[]): StudioDocument {
  return { ...createDefaultStudioDocument(), blocks };
}

function named(type: StudioBlock['type'], name: string): StudioBlock {
  const block = createStudioBlock(type);
  block.id = name;
  block.name = name;
  return block;
}

function topNames(): string[] {
  return store.getState().document.blocks.map((block) => block.name);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
  store.getState().resetStudio(docOf(named('text', 'a'), named('text', 'b'), named('text', 'c')));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('history', () => {
  it('coalesces edits within 650 ms of the same selection and structure into one step', () => {
    const s = () => store.getState();
    s().selectBlock('a');
    for (const content of ['x', 'xy', 'xyz']) {
      s().updateSelectedBlock({ content });
      vi.advanceTimersByTime(200);
    }
    expect(s().historyPast).toHaveLength(1);
    vi.advanceTimersByTime(700);
    s().updateSelectedBlock({ content: 'after pause' });
    expect(s().historyPast).toHaveLength(2);
    s().selectBlock('b');
    s().updateSelectedBlock({ content: 'other block' });
    expect(s().historyPast).toHaveLength(3);
    s().addBlock(named('text', 'd'));
    expect(s().historyPast).toHaveLength(4);
  });

  it('records a new step after an undo, and undo/redo restore documents and selection', () => {
    const s = () => store.getState();
    s().selectBlock('a');
    s().updateSelectedBlock({ content: 'one' });
    const stamped = s().document.updatedAt;
    vi.advanceTimersByTime(1000);
    s().updateSelectedBlock({ content: 'two' });
    s().undo();
    expect(s().document.blocks[0].content).toBe('one');
    expect(s().document.updatedAt).toBe(stamped);
    expect(s().selection).toEqual({ blockId: 'a', blockIds: ['a'], parentId: null });
    s().updateSelectedBlock({ content: 'three' });
    expect(s().historyFuture).toHaveLength(0);
    expect(s().historyPast).toHaveLength(2);
    s().undo();
    s().undo();
    expect(s().document.blocks[0].content).not.toBe('one');
    s().redo();
    expect(s().document.blocks[0].content).toBe('one');
    s().redo();
    expect(s().document.blocks[0].content).toBe('three');
    s().redo();
    expect(s().document.blocks[0].content).toBe('three');
  });

  it('keeps at most 100 undo entries', () => {
    for (let index = 0; index < 101; index += 1) {
      store.getState().addBlock(named('spacer', `s${index}`));
    }
    const past = store.getState().historyPast;
    expect(past).toHaveLength(100);
    expect(past[0].document.blocks).toHaveLength(4);
  });

  it('stores unrecorded changes without touching the lists', () => {
    store.getState().updateDocument((document) => {
      document.blocks[0].content = 'typed';
    }, false);
    expect(store.getState().historyPast).toHaveLength(0);
    expect(store.getState().document.blocks[0].content).toBe('typed');
    vi.advanceTimersByTime(1000);
    store.getState().selectBlock('b');
    store.getState().updateSelectedBlock({ content: 'recorded' });
    expect(store.getState().historyPast[0].document.blocks[0].content).toBe('typed');
  });
});

describe('moving', () => {
  it.each([
    ['the first of three to drop position 2', 'a', null, 2, ['b', 'a', 'c']],
    ['the last to position 0', 'c', null, 0, ['c', 'a', 'b']],
    ['a block to its own position', 'b', null, 1, ['a', 'b', 'c']],
    ['a block to the position right after itself', 'b', null, 2, ['a', 'b', 'c']],
    ['the last block past the end', 'c', null, 9, ['a', 'b', 'c']],
  ] as const)('moves %s', (_label, id, parentId, index, order) => {
    const before = store.getState().document;
    store.getState().moveBlock(id, parentId, index);
    expect(topNames()).toEqual(order);
    expect(store.getState().selection.blockId).toBe(id);
    // A move that changes nothing records no undo step and leaves the document as it was.
    const moved = order.join() !== 'a,b,c';
    expect(store.getState().historyPast).toHaveLength(moved ? 1 : 0);
    if (!moved) expect(store.getState().document).toBe(before);
  });

  it('moves relative to siblings and stops at either end', () => {
    store.getState().resetStudio(docOf(named('text', 'a'), named('text', 'b'), named('text', 'c'), named('text', 'd')));
    store.getState().moveBlockRelative('b', 'down');
    expect(topNames()).toEqual(['a', 'c', 'b', 'd']);
    store.getState().moveBlockRelative('d', 'down');
    store.getState().moveBlockRelative('a', 'up');
    expect(topNames()).toEqual(['a', 'c', 'b', 'd']);
    store.getState().moveBlockRelative('b', 'up');
    expect(topNames()).toEqual(['a', 'b', 'c', 'd']);
  });

  it('refuses to move a block into itself or its descendant, or a locked block', () => {
    const section = named('section', 'sec');
    const inner = named('section', 'inner');
    section.children = [inner];
    const locked = named('text', 'locked');
    locked.locked = true;
    store.getState().resetStudio(docOf(section, locked, named('text', 'z')));
    for (const [id, parent] of [['sec', 'sec'], ['sec', 'inner'], ['locked', null]] as const) {
      store.getState().moveBlock(id, parent, 0);
    }
    expect(topNames()).toEqual(['sec', 'locked', 'z']);
    expect(store.getState().historyPast).toHaveLength(0);
    store.getState().moveBlock('z', 'inner', 0);
    expect(store.getState().document.blocks[0].children[0].children.map((block) => block.id)).toEqual(['z']);
  });

  it('inserts into containers only, clamping the index', () => {
    const section = named('section', 'sec');
    store.getState().resetStudio(docOf(section, named('text', 't')));
    store.getState().addBlock(named('text', 'in'), 'sec', 99);
    store.getState().addBlock(named('text', 'top'), 't', -5);
    expect(topNames()).toEqual(['top', 'sec', 't']);
    expect(store.getState().document.blocks[1].children.map((block) => block.id)).toEqual(['in']);
    expect(store.getState().selection).toEqual({ blockId: 'top', blockIds: ['top'], parentId: 't' });
  });
});

describe('selection edits', () => {
  it('deletes a section with its selected child in one step, and never a locked block', () => {
    const section = named('section', 'sec');
    section.children = [named('text', 'child')];
    const locked = named('text', 'locked');
    locked.locked = true;
    store.getState().resetStudio(docOf(section, locked, named('text', 'keep')));
    store.getState().selectBlocks(['sec', 'child', 'locked']);
    store.getState().deleteSelectedBlocks();
    expect(topNames()).toEqual(['locked', 'keep']);
    expect(store.getState().historyPast).toHaveLength(1);
    expect(store.getState().selection.blockIds).toEqual([]);
    store.getState().selectBlock('locked');
    store.getState().deleteSelectedBlock();
    expect(topNames()).toEqual(['locked', 'keep']);
  });

  it('duplicates right after the original with fresh ids, locked blocks included', () => {
    const locked = named('text', 'a');
    locked.locked = true;
    store.getState().resetStudio(docOf(locked, named('text', 'b')));
    store.getState().selectBlock('a');
    store.getState().duplicateSelectedBlock();
    const blocks = store.getState().document.blocks;
    expect(blocks.map((block) => block.name)).toEqual(['a', 'a', 'b']);
    expect(blocks[1].id).not.toBe('a');
    expect(store.getState().selection.blockId).toBe(blocks[1].id);

    store.getState().selectBlocks(['b', 'a']);
    store.getState().duplicateSelectedBlocks();
    const after = store.getState().document.blocks;
    expect(after.map((block) => block.name)).toEqual(['a', 'a', 'a', 'b', 'b']);
    expect(store.getState().selection.blockIds).toEqual([after[1].id, after[4].id]);
    expect(store.getState().selection.blockId).toBe(after[4].id);
    expect(new Set(flattenStudioBlocks(after).map((block) => block.id)).size).toBe(5);
  });

  it('toggles selection and keeps the last remaining id as primary', () => {
    const s = () => store.getState();
    s().toggleBlockSelection('a', 'p');
    s().toggleBlockSelection('b', 'p');
    s().toggleBlockSelection('c', 'p');
    s().toggleBlockSelection('c', 'p');
    expect(s().selection).toEqual({ blockId: 'b', blockIds: ['a', 'b'], parentId: 'p' });
    s().toggleBlockSelection('a');
    s().toggleBlockSelection('b');
    expect(s().selection).toEqual({ blockId: null, blockIds: [], parentId: null });
    s().selectBlocks(['c', 'ghost', 'a', 'c'], 'ghost');
    expect(s().selection).toEqual({ blockId: 'a', blockIds: ['c', 'a'], parentId: null });
  });

  it('merges style patches record by record', () => {
    store.getState().selectBlock('a');
    store.getState().updateSelectedBlockStyle({ padding: { top: 40 }, typography: { color: '#000000' }, maxWidth: 300 });
    const style = store.getState().document.blocks[0].style;
    expect(style.padding).toEqual({ top: 40, right: 16, bottom: 12, left: 16 });
    expect(style.typography.color).toBe('#000000');
    expect(style.typography.fontSize).toBe(16);
    expect(style.maxWidth).toBe(300);
  });

  it('ignores an empty rename and trims a name', () => {
    store.getState().renameBlock('a', '   ');
    store.getState().renameBlock('b', '  Intro  ');
    expect(topNames()).toEqual(['a', 'Intro', 'c']);
  });

  it.each([
    [215, 200],
    [24.6, 25],
    [99.5, 100],
    [Number.NaN, 100],
  ])('stores zoom %d as %d', (zoom, stored) => {
    store.getState().setZoom(zoom);
    expect(store.getState().ui.zoom).toBe(stored);
  });

  it('walks the selection through all blocks and selects every block not itself hidden', () => {
    const section = named('section', 'sec');
    section.hidden = true;
    section.children = [named('text', 'inside')];
    store.getState().resetStudio(docOf(section, named('text', 'last')));
    selectAdjacentStudioBlock('previous');
    expect(store.getState().selection.blockId).toBe('sec');
    selectAdjacentStudioBlock('next');
    selectAdjacentStudioBlock('next');
    selectAdjacentStudioBlock('next');
    expect(store.getState().selection.blockId).toBe('last');
    selectAllStudioBlocks();
    expect(store.getState().selection.blockIds).toEqual(['inside', 'last']);
  });
});

describe('copy and paste', () => {
  function clipboardHolding(text: string | null) {
    const written: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: {
        writeText: async (value: string) => {
          written.push(value);
        },
        readText: async () => {
          if (text === null) throw new Error('denied');
          return text;
        },
      },
    });
    return written;
  }

  it('writes the selected blocks as studio clipboard JSON and pastes them under new ids', async () => {
    vi.useRealTimers();
    const written = clipboardHolding(null);
    store.getState().selectBlocks(['b']);
    await copyStudioSelection();
    expect(JSON.parse(written[0])).toMatchObject({ type: 'velmora-studio-blocks', version: 2, blocks: [{ id: 'b' }] });
    clipboardHolding(written[0]);
    await pasteStudioBlocks();
    const blocks = store.getState().document.blocks;
    expect(blocks.map((block) => block.name)).toEqual(['a', 'b', 'c', 'b']);
    expect(blocks[3].id).not.toBe('b');
    expect(store.getState().selection.blockId).toBe(blocks[3].id);
  });

  it.each([
    ['HTML', '<p>hi</p>'],
    ['a JSON list', '[1,2]'],
    ['an unknown block type', studioClipboardText([{ ...named('text', 'x'), type: 'video' as never }])],
    ['a denied clipboard', null],
    ['a tree nested deeper than any design', `{"type":"velmora-studio-blocks","version":2,"blocks":[${'{"id":"d","type":"section","style":{},"children":['.repeat(300)}${']}'.repeat(300)}]}`],
  ])('falls back to the internal clipboard for %s', async (_label, text) => {
    vi.useRealTimers();
    store.getState().selectBlock('a');
    store.getState().copySelectedBlock();
    clipboardHolding(text);
    await pasteStudioBlocks();
    const blocks = store.getState().document.blocks;
    expect(blocks.map((block) => block.name)).toEqual(['a', 'b', 'c', 'a']);
    expect(blocks[3].id).not.toBe('a');
    expect(store.getState().historyPast).toHaveLength(1);
  });

  it('completes a pasted block whose style or fields are damaged, so it can be drawn', async () => {
    vi.useRealTimers();
    clipboardHolding(studioClipboardText([{ id: 'x', type: 'text', name: 'x', content: 5, socialLinks: 'no', children: [], style: { padding: { top: 3 } } } as never]));
    await pasteStudioBlocks();
    const pasted = store.getState().document.blocks[3];
    expect(pasted.style.padding).toEqual({ top: 3, right: 16, bottom: 12, left: 16 });
    expect(pasted.style.typography.fontSize).toBe(16);
    expect(pasted.content).toBeUndefined();
    expect(pasted.socialLinks).toBeUndefined();
  });

  it('reads the older single-block form', async () => {
    vi.useRealTimers();
    clipboardHolding(JSON.stringify({ type: 'velmora-studio-block', block: named('divider', 'line') }));
    await pasteStudioBlocks();
    expect(topNames()).toEqual(['a', 'b', 'c', 'line']);
  });
});

describe('reset', () => {
  it('clears history, selection and clipboard but keeps the workspace', () => {
    const s = () => store.getState();
    s().setMode('preview');
    s().setZoom(150);
    s().selectBlock('a');
    s().copySelectedBlock();
    s().addBlock(named('text', 'z'));
    s().setSaving(true);
    s().resetStudio();
    expect(s().historyPast).toEqual([]);
    expect(s().clipboard.blocks).toEqual([]);
    expect(s().selection.blockId).toBeNull();
    expect(s().ui).toMatchObject({ mode: 'preview', zoom: 150, isSaving: false, lastSavedAt: null });
    expect(s().document.name).toBe('Untitled Email');
  });
});
