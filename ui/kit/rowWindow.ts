// Which rows of a long list a windowed table puts into the page: those in the scrolled view plus
// a margin on either side, with the space of the others kept by two spacers. Every row has the
// same height except the few that are opened (a row's timeline under it), which add their own.

export interface RowWindow {
  // Rows start..end-1 are in the page.
  start: number;
  end: number;
  // The space of the rows above and below them.
  before: number;
  after: number;
  // The height of every row together.
  total: number;
}

export interface RowLayout {
  count: number;
  rowHeight: number;
  // The extra height of opened rows, by index.
  extra?: ReadonlyMap<number, number>;
}

// The offset of each row's top, and the total at the end (count + 1 entries); only needed when
// some rows are opened.
function offsetsOf(layout: RowLayout): Float64Array {
  const offsets = new Float64Array(layout.count + 1);
  let top = 0;
  for (let index = 0; index < layout.count; index += 1) {
    offsets[index] = top;
    top += layout.rowHeight + (layout.extra?.get(index) ?? 0);
  }
  offsets[layout.count] = top;
  return offsets;
}

// The first row whose bottom is below `y`.
function rowAt(offsets: Float64Array, count: number, y: number): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] <= y) low = middle + 1;
    else high = middle;
  }
  return low;
}

export function rowWindow(layout: RowLayout, scrollTop: number, viewHeight: number, margin: number): RowWindow {
  const { count, rowHeight } = layout;
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0, before: 0, after: 0, total: 0 };
  const top = Math.max(0, scrollTop);
  const bottom = top + Math.max(0, viewHeight);
  if (!layout.extra || layout.extra.size === 0) {
    const total = count * rowHeight;
    const first = Math.min(count - 1, Math.floor(top / rowHeight));
    const last = Math.min(count, Math.ceil(bottom / rowHeight));
    const start = Math.max(0, first - margin);
    const end = Math.min(count, Math.max(last, first + 1) + margin);
    return { start, end, before: start * rowHeight, after: total - end * rowHeight, total };
  }
  const offsets = offsetsOf(layout);
  const total = offsets[count];
  const first = Math.min(count - 1, rowAt(offsets, count, top));
  const last = Math.min(count, rowAt(offsets, count, bottom) + 1);
  const start = Math.max(0, first - margin);
  const end = Math.min(count, Math.max(last, first + 1) + margin);
  return { start, end, before: offsets[start], after: total - offsets[end], total };
}

// The scroll position that shows row `index` at the top of the view.
export function rowTop(layout: RowLayout, index: number): number {
  if (!layout.extra || layout.extra.size === 0) return Math.max(0, Math.min(index, layout.count)) * layout.rowHeight;
  return offsetsOf(layout)[Math.max(0, Math.min(index, layout.count))];
}
