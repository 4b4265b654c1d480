// The one CSV writer of every export. A cell that holds a line break (CR or LF), a double quote
// or the delimiter is always quoted, with inner quotes doubled: spreadsheets and CSV readers
// start a new row at a bare CR as well as at a LF. A line of a cell that a spreadsheet would read
// as a formula (it starts with =, +, -, @ or a tab; a cell starting with a CR counts too) gets a
// leading apostrophe, on every line of the cell, so opening an export never runs a recipient's
// or a provider's text as a formula. Numbers are written as they are.

export type CsvValue = string | number | null | undefined;

// 'when-needed' quotes only cells that must be quoted; 'always' quotes every cell.
export type CsvQuoting = 'when-needed' | 'always';

const DELIMITER = ',';
const FORMULA_LINE_START = /(?<=^|[\r\n])[=+\-@\t]|^\r/g;
const NEEDS_QUOTES = /[",\r\n]/;

export function neutralizeFormula(value: string): string {
  return value.replace(FORMULA_LINE_START, (start) => `'${start}`);
}

export function csvCell(value: CsvValue, quoting: CsvQuoting): string {
  if (value === null || value === undefined) return quoting === 'always' ? '""' : '';
  const text = typeof value === 'number' ? String(value) : neutralizeFormula(value);
  if (quoting === 'always' || NEEDS_QUOTES.test(text)) return `"${text.replace(/"/g, '""')}"`;
  return text;
}

// Rows joined by the given line end (a line feed unless said otherwise), without a line end
// after the last row. An empty row is an empty line.
export function csvText(rows: readonly (readonly CsvValue[])[], quoting: CsvQuoting, lineEnd: '\n' | '\r\n' = '\n'): string {
  return rows.map((row) => row.map((value) => csvCell(value, quoting)).join(DELIMITER)).join(lineEnd);
}
