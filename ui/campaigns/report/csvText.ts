// Cells of the CSV files the campaign views export. A text that a spreadsheet would read as a
// formula (it starts with =, +, -, @, a tab or a carriage return) gets a leading apostrophe, so
// opening an export never runs a recipient's or a provider's text as a formula.

const FORMULA_START = /^[=+\-@\t\r]/;

export function neutralizeFormula(value: string): string {
  return FORMULA_START.test(value) ? `'${value}` : value;
}

// Quoted only when the cell holds a comma, a double quote or a line feed.
export function csvCellWhenNeeded(value: string): string {
  const safe = neutralizeFormula(value);
  return /[",\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

// Always quoted.
export function csvCellQuoted(value: string): string {
  return `"${neutralizeFormula(value).replace(/"/g, '""')}"`;
}

// Rows joined by line feeds, without a line end after the last row.
export function csvText(rows: readonly (readonly string[])[], cell: (value: string) => string): string {
  return rows.map((row) => row.map(cell).join(',')).join('\n');
}
