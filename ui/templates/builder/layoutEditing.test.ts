import { describe, expect, it } from 'vitest';
import { type BuilderBlock, defaultBrandKit } from './builderTypes';
import { createBuilderBlock } from './createBlock';
import {
  commitLayout,
  deleteBlock,
  dropBlock,
  duplicateBlock,
  freshHistory,
  HISTORY_LIMIT,
  type Layout,
  moveBlock,
  pasteBlock,
  redoLayout,
  resolveSelection,
  undoLayout,
  updateBlock,
} from './layoutEditing';

function blocks(...names: string[]): BuilderBlock[] {
  return names.map((name) => ({ ...createBuilderBlock('paragraph', defaultBrandKit), id: name, content: name }));
}

const ids = (layout: Layout) => layout.map((block) => block.id);

describe('layout history', () => {
  it('keeps the last 50 layouts: the 51st commit drops the oldest', () => {
    let history = freshHistory(blocks('start'));
    for (let step = 1; step <= HISTORY_LIMIT + 1; step += 1) history = commitLayout(history, blocks(`s${step}`));
    expect(history.undo).toHaveLength(HISTORY_LIMIT);
    expect(ids(history.undo[0])).toEqual(['s1']);
    while (history.undo.length > 0) history = undoLayout(history);
    expect(ids(history.layout)).toEqual(['s1']);
    expect(history.redo).toHaveLength(HISTORY_LIMIT);
  });

  it('undoes and redoes in order, and a commit empties the redo stack', () => {
    let history = freshHistory(blocks('a'));
    history = commitLayout(history, blocks('b'));
    history = commitLayout(history, blocks('c'));
    history = undoLayout(undoLayout(history));
    expect(ids(history.layout)).toEqual(['a']);
    history = redoLayout(history);
    expect(ids(history.layout)).toEqual(['b']);
    expect(ids(history.redo[0])).toEqual(['c']);
    history = commitLayout(history, blocks('d'));
    expect(history.redo).toEqual([]);
    expect(ids(undoLayout(history).layout)).toEqual(['b']);
  });

  it('does nothing without an entry to go back or forward to', () => {
    const history = freshHistory(blocks('a'));
    expect(undoLayout(history)).toBe(history);
    expect(redoLayout(history)).toBe(history);
  });
});

describe('layout edits', () => {
  const locked = (layout: BuilderBlock[], id: string) => updateBlock(layout, id, { locked: true });

  it.each<[string, (layout: BuilderBlock[]) => Layout, string[]]>([
    ['move up', (layout) => moveBlock(layout, 'b', -1), ['b', 'a', 'c']],
    ['move down', (layout) => moveBlock(layout, 'b', 1), ['a', 'c', 'b']],
    ['move the first up: nothing', (layout) => moveBlock(layout, 'a', -1), ['a', 'b', 'c']],
    ['move the last down: nothing', (layout) => moveBlock(layout, 'c', 1), ['a', 'b', 'c']],
    ['move a locked block: nothing', (layout) => moveBlock(locked(layout, 'b') as BuilderBlock[], 'b', 1), ['a', 'b', 'c']],
    ['delete', (layout) => deleteBlock(layout, 'b'), ['a', 'c']],
    ['delete a locked block: nothing', (layout) => deleteBlock(locked(layout, 'b'), 'b'), ['a', 'b', 'c']],
    ['drop the first on the last', (layout) => dropBlock(layout, 'a', 'c'), ['b', 'c', 'a']],
    ['drop the last on the first', (layout) => dropBlock(layout, 'c', 'a'), ['c', 'a', 'b']],
    ['drop on itself: nothing', (layout) => dropBlock(layout, 'b', 'b'), ['a', 'b', 'c']],
    ['drop a locked block: nothing', (layout) => dropBlock(locked(layout, 'a'), 'a', 'c'), ['a', 'b', 'c']],
  ])('%s', (_case, edit, expected) => {
    expect(ids(edit(blocks('a', 'b', 'c')))).toEqual(expected);
  });

  it('duplicates right after the block under a new id', () => {
    const result = duplicateBlock(blocks('a', 'b'), 'a');
    expect(result.layout).toHaveLength(3);
    expect(result.layout[1].id).toBe(result.copyId);
    expect(result.copyId).not.toBe('a');
    expect(result.layout[1].content).toBe('a');
  });

  it.each<[string, string[], string | null, number]>([
    ['after the selected block', ['a', 'b'], 'a', 1],
    ['at the end when the selection is gone', ['a', 'b'], 'zz', 2],
    ['as the only block of an empty layout', [], null, 0],
  ])('pastes a copy of the clipboard %s', (_case, names, selected, index) => {
    const [clip] = blocks('clip');
    const result = pasteBlock(blocks(...names), clip, selected);
    expect(result.layout[index].id).toBe(result.pastedId);
    expect(result.pastedId).not.toBe('clip');
    expect(result.layout[index].content).toBe('clip');
  });

  it('keeps the id and type of an updated block', () => {
    const [updated] = updateBlock(blocks('a'), 'a', { id: 'other', type: 'html', content: 'new' } as Partial<BuilderBlock>);
    expect(updated).toMatchObject({ id: 'a', type: 'paragraph', content: 'new' });
  });

  it.each<[string, string[], string | null, string | null]>([
    ['nothing in an empty layout', [], 'a', null],
    ['the first when none is selected', ['a', 'b'], null, 'a'],
    ['the first when the selection is gone', ['a', 'b'], 'x', 'a'],
    ['the selection when it is there', ['a', 'b'], 'b', 'b'],
  ])('selects %s', (_case, names, selected, expected) => {
    expect(resolveSelection(blocks(...names), selected)).toBe(expected);
  });
});
