import { describe, expect, it } from 'vitest';
import { rowTop, rowWindow } from './rowWindow';

describe('rowWindow', () => {
  it.each([
    // count, scrollTop, view height, margin → start, end, before, after
    ['an empty list', 0, 0, 500, 5, [0, 0, 0, 0]],
    ['the top of a long list', 50_000, 0, 500, 5, [0, 15, 0, (50_000 - 15) * 50]],
    ['the middle', 50_000, 100_000, 500, 5, [1995, 2015, 1995 * 50, (50_000 - 2015) * 50]],
    ['between two rows', 50_000, 125, 100, 0, [2, 5, 100, (50_000 - 5) * 50]],
    ['the very end', 50_000, 50_000 * 50 - 500, 500, 5, [49_985, 50_000, 49_985 * 50, 0]],
    ['past the end (a shrunk list)', 10, 10_000, 500, 2, [7, 10, 350, 0]],
    ['a list shorter than the view', 3, 0, 500, 5, [0, 3, 0, 0]],
  ])('%s', (_, count, scrollTop, view, margin, [start, end, before, after]) => {
    const window = rowWindow({ count, rowHeight: 50 }, scrollTop, view, margin);
    expect({ start: window.start, end: window.end, before: window.before, after: window.after }).toEqual({ start, end, before, after });
    if (count > 0) expect(window.before + (window.end - window.start) * 50 + window.after).toBe(count * 50);
  });

  it('counts the extra height of opened rows above, inside and below the view', () => {
    const extra = new Map([
      [1, 200],
      [10, 1000],
      [900, 300],
    ]);
    const layout = { count: 1000, rowHeight: 50, extra };
    // Row 10 starts at 10 * 50 + 200 = 700 and ends at 1750.
    const window = rowWindow(layout, 1000, 400, 0);
    expect(window.start).toBe(10);
    expect(window.end).toBe(11);
    expect(window.before).toBe(700);
    expect(window.total).toBe(1000 * 50 + 1500);
    expect(window.before + 50 + 1000 + window.after).toBe(window.total);
    const below = rowWindow(layout, 1750, 100, 0);
    expect(below.start).toBe(11);
    expect(below.before).toBe(1750);
    expect(rowTop(layout, 11)).toBe(1750);
    expect(rowTop({ count: 1000, rowHeight: 50 }, 11)).toBe(550);
  });
});
