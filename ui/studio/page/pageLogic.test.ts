import { describe, expect, it } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import type { StudioDocument } from '../model/types';
import { filterPalette, isUntouchedCanvas, numberField, pageStatusLabel, saveStateOf, statusBarCenterLabel, widthPercent, zoomPresetOptions } from './pageLogic';

describe('save state', () => {
  it.each([
    [true, true, true, 'saving'],
    [false, true, true, 'error'],
    [false, false, true, 'unsaved'],
    [false, false, false, 'saved'],
  ] as const)('saving %s, error %s, dirty %s: %s', (saving, error, dirty, state) => expect(saveStateOf(saving, error, dirty)).toBe(state));

  it.each([
    ['idle', null, 'Autosave active'],
    ['saving', null, 'Saving…'],
    ['error', null, 'Save failed'],
    ['saved', null, 'Standalone workspace'],
  ] as const)('header status %s', (status, at, label) => expect(pageStatusLabel(status, at)).toBe(label));

  it('shows the saved time as two-digit hour and minute', () => {
    expect(pageStatusLabel('saved', '2025-01-01T09:05:00.000Z')).toMatch(/^Saved \d{2}:\d{2}/);
    expect(statusBarCenterLabel('saved', '2025-01-01T09:05:00.000Z')).toMatch(/^Saved \d{2}:\d{2}/);
    expect(statusBarCenterLabel('saved', null)).toBe('Changes saved');
    expect(statusBarCenterLabel('unsaved', '2025-01-01T09:05:00.000Z')).toBe('Unsaved changes');
  });
});

describe('fields', () => {
  it.each([
    ['150', '100%'],
    ['35', '35%'],
    ['4', '10%'],
    ['', '100%'],
    ['abc', '100%'],
  ])('width %s stores %s', (typed, stored) => expect(widthPercent(typed)).toBe(stored));

  it.each([
    ['', 0],
    ['12', 12],
    ['-3', -3],
  ])('number %s stores %d', (typed, stored) => expect(numberField(typed)).toBe(stored));

  it('lists the current zoom among the presets when it is not one', () => {
    expect(zoomPresetOptions(100)).toEqual([25, 50, 75, 100, 125, 150, 200]);
    expect(zoomPresetOptions(135)).toEqual([25, 50, 75, 100, 125, 135, 150, 200]);
  });

  it('searches the palette by label and description within a category', () => {
    expect(filterPalette('content', 'SPACING').map((entry) => entry.type)).toEqual(['spacer']);
    expect(filterPalette('layout', '').map((entry) => entry.type)).toEqual(['section', 'columns']);
    expect(filterPalette('layout', 'heading')).toEqual([]);
  });
});

describe('a canvas "New canvas" may replace without asking', () => {
  const changed = (change: (document: StudioDocument) => void): StudioDocument => {
    const document = createDefaultStudioDocument();
    change(document);
    return document;
  };
  it.each([
    { name: 'a new canvas, made at another time', document: changed((document) => (document.updatedAt = '2020-01-01T00:00:00.000Z')), untouched: true },
    { name: 'an empty document', document: changed((document) => (document.blocks = [])), untouched: true },
    { name: 'a renamed canvas', document: changed((document) => (document.name = 'Spring Sale')), untouched: false },
    { name: 'an edited heading', document: changed((document) => (document.blocks[0].children[1].content = 'Our news')), untouched: false },
    { name: 'an added block', document: changed((document) => document.blocks.push(createStudioBlock('divider'))), untouched: false },
    { name: 'a changed subject', document: changed((document) => (document.settings.subject = 'Hello')), untouched: false },
    { name: 'an empty document with a name', document: changed((document) => ((document.blocks = []), (document.name = 'Draft'))), untouched: false },
  ])('$name: $untouched', ({ document, untouched }) => {
    expect(isUntouchedCanvas(document)).toBe(untouched);
  });
});
