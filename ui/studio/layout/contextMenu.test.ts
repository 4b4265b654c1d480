import { describe, expect, it } from 'vitest';
import { createDefaultStudioDocument } from '../model/blocks';
import { contextMenuModel, contextMenuPosition } from './contextMenu';

describe('contextMenuModel', () => {
  const document = createDefaultStudioDocument();
  const hero = document.blocks[0];
  const [image, heading, , button] = hero.children;
  const footer = document.blocks[1];
  footer.locked = true;
  footer.hidden = true;

  it.each([
    ['the first child of a section', [image.id], { title: 'Block actions', canMoveUp: false, canMoveDown: true, lockLabel: 'Lock block', hideLabel: 'Hide block' }],
    ['the last child of a section', [button.id], { canMoveUp: true, canMoveDown: false }],
    ['a locked hidden block', [footer.id], { lockLabel: 'Unlock block', hideLabel: 'Show block', canMoveUp: true, canMoveDown: false }],
    ['two blocks', [heading.id, button.id], { title: '2 blocks actions', canMoveUp: false, canMoveDown: false, lockLabel: 'Lock 2 blocks' }],
    ['two blocks, one locked', [heading.id, footer.id], { lockLabel: 'Lock 2 blocks', hideLabel: 'Hide 2 blocks' }],
  ])('%s', (_name, ids, expected) => {
    expect(contextMenuModel(document, ids, ids[ids.length - 1])).toMatchObject(expected);
  });
});

describe('contextMenuPosition', () => {
  it.each([
    [100, 100, { x: 100, y: 100 }],
    [1200, 700, { x: 1050, y: 480 }],
  ])('%d, %d', (x, y, expected) => expect(contextMenuPosition(x, y, 1280, 800)).toEqual(expected));
});
