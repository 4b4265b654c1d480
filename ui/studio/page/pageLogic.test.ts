import { describe, expect, it } from 'vitest';
import { filterPalette, numberField, pageStatusLabel, saveStateOf, statusBarCenterLabel, widthPercent, zoomPresetOptions } from './pageLogic';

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
