import { describe, expect, it } from 'vitest';
import { computeResize, resizeParentWidth, type ResizeHandleId, type ResizeStart } from './resize';

function start(handle: ResizeHandleId, overrides: Partial<ResizeStart> = {}): ResizeStart {
  return { handle, startX: 500, startY: 300, width: 200, parentWidth: 400, padding: { top: 12, right: 16, bottom: 12, left: 16 }, radius: 8, ...overrides };
}

describe('computeResize', () => {
  it.each([
    ['right width handle by 100 px', start('width-right'), 100, 0, { width: '75%' }, 'Width 75%'],
    ['right width handle below 80 px stops at 80 px', start('width-right'), -190, 0, { width: '20%' }, 'Width 20%'],
    ['left width handle grows when moved left', start('width-left'), -40, 0, { width: '60%' }, 'Width 60%'],
    ['width never above the parent', start('width-right'), 900, 0, { width: '100%' }, 'Width 100%'],
    ['width never below 10% in a wide parent', start('width-right', { parentWidth: 1600 }), -500, 0, { width: '10%' }, 'Width 10%'],
    ['top padding follows the pointer down', start('padding-top'), 0, 20.4, { padding: { top: 32, right: 16, bottom: 12, left: 16 } }, 'Top padding 32px'],
    ['top padding stops at 200', start('padding-top'), 0, 900, { padding: { top: 200, right: 16, bottom: 12, left: 16 } }, 'Top padding 200px'],
    ['right padding shrinks when moved right', start('padding-right'), 10, 0, { padding: { top: 12, right: 6, bottom: 12, left: 16 } }, 'Right padding 6px'],
    ['bottom padding never below 0', start('padding-bottom'), 0, 40, { padding: { top: 12, right: 16, bottom: 0, left: 16 } }, 'Bottom padding 0px'],
    ['left padding grows when moved right', start('padding-left'), 9.6, 0, { padding: { top: 12, right: 16, bottom: 12, left: 26 } }, 'Left padding 26px'],
    ['radius takes the larger move and patches only the radius', start('radius'), 4, 12, { border: { radius: 20 } }, 'Radius 20px'],
    ['radius stops at 100', start('radius'), 400, 0, { border: { radius: 100 } }, 'Radius 100px'],
  ])('%s', (_name, from, dx, dy, patch, label) => {
    expect(computeResize(from, from.startX + dx, from.startY + dy)).toEqual({ patch, label });
  });
});

describe('resizeParentWidth', () => {
  it.each([
    [400, 200, 400],
    [0, 200, 200],
    [undefined, 0, 1],
  ])('parent %s, block %s', (parent, block, expected) => expect(resizeParentWidth(parent, block)).toBe(expected));
});
