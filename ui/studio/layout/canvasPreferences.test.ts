import { describe, expect, it } from 'vitest';
import {
  CANVAS_PREFERENCES_STORAGE_KEY,
  defaultCanvasPreferences,
  guidePosition,
  normalizeCanvasPreferences,
  readCanvasPreferences,
  writeCanvasPreferences,
} from './canvasPreferences';

describe('normalizeCanvasPreferences', () => {
  const defaults = defaultCanvasPreferences();
  it.each([
    ['an array', [1, 2], defaults],
    ['a text', 'grid', defaults],
    ['null', null, defaults],
    ['a grid size of 12', { gridSize: 12 }, { ...defaults, gridSize: 8 }],
    ['a grid size of 24', { gridSize: 24 }, { ...defaults, gridSize: 24 }],
    ['a tolerance of 90', { snapTolerance: 90 }, { ...defaults, snapTolerance: 40 }],
    ['a tolerance of 0', { snapTolerance: 0 }, { ...defaults, snapTolerance: 1 }],
    ['a tolerance as text', { snapTolerance: '12' }, { ...defaults, snapTolerance: 8 }],
    ['switches laid over the defaults', { gridVisible: true, snapEnabled: false }, { ...defaults, gridVisible: true, snapEnabled: false }],
    ['guides that are not a list', { guides: { a: 1 } }, defaults],
  ])('%s', (_name, stored, expected) => expect(normalizeCanvasPreferences(stored)).toEqual(expected));

  it('keeps only well-formed guides', () => {
    const guides = [
      { id: 'a', axis: 'vertical', position: 10 },
      { id: 'b', axis: 'diagonal', position: 10 },
      { id: 3, axis: 'horizontal', position: 10 },
      { id: 'c', axis: 'horizontal', position: Number.NaN },
      { id: 'd', axis: 'horizontal', position: 44, extra: true },
      'e',
    ];
    expect(normalizeCanvasPreferences({ guides }).guides).toEqual([
      { id: 'a', axis: 'vertical', position: 10 },
      { id: 'd', axis: 'horizontal', position: 44 },
    ]);
  });
});

describe('guidePosition', () => {
  it.each([
    ['150', 150],
    ['-20', 0],
    ['', 0],
    ['abc', 0],
    [12.5, 12.5],
  ])('%s gives %d', (typed, expected) => expect(guidePosition(typed)).toBe(expected));
});

describe('stored canvas preferences', () => {
  it('reads a stored record, sets a stored array aside, and writes the whole record', () => {
    window.localStorage.clear();
    expect(readCanvasPreferences()).toEqual(defaultCanvasPreferences());

    window.localStorage.setItem(CANVAS_PREFERENCES_STORAGE_KEY, '[1,2]');
    expect(readCanvasPreferences()).toEqual(defaultCanvasPreferences());
    expect(window.localStorage.getItem(CANVAS_PREFERENCES_STORAGE_KEY)).toBeNull();
    const aside = Object.keys(window.localStorage).filter((key) => key.startsWith(`${CANVAS_PREFERENCES_STORAGE_KEY}.invalid.`));
    expect(aside).toHaveLength(1);
    expect(window.localStorage.getItem(aside[0])).toBe('[1,2]');

    const changed = { ...defaultCanvasPreferences(), gridSize: 16 as const, rulersVisible: true, guides: [{ id: 'g', axis: 'vertical' as const, position: 40 }] };
    writeCanvasPreferences(changed);
    expect(JSON.parse(window.localStorage.getItem(CANVAS_PREFERENCES_STORAGE_KEY) ?? 'null')).toEqual(changed);
    expect(readCanvasPreferences()).toEqual(changed);
  });
});
