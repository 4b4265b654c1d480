// Reads a CSV text into contact import rows. The text is parsed a slice at a time and the page
// gets control back between slices, so a file of many thousands of rows never holds the page
// for more than a moment; progress is reported as the share of the text read.

import Papa from 'papaparse';
import type { ContactImportRow } from '../types';
import { columnsOfHeadings, rowOfCells, type ColumnMap } from './headings';

export const NOT_A_CSV_FILE = 'Please select a CSV file.';
export const NO_CONTACT_ROWS = 'The CSV file does not contain any contact rows.';
export const NO_EMAIL_COLUMN = 'Velmora could not find an email column. Use a heading such as "Email" or "Email Address".';
export const UNREADABLE_CSV = 'Velmora could not read this CSV file.';

// The delimiters told apart, in the order they are tried; a comma when none can be told.
const DELIMITERS = [',', '\t', '|', ';', Papa.RECORD_SEP, Papa.UNIT_SEP];
const DETECTION_SAMPLE = 64 * 1024;
const DEFAULT_SLICE = 256 * 1024;

export function isCsvFileName(name: string): boolean {
  return name.toLowerCase().endsWith('.csv');
}

export type CsvReadOutcome =
  | { ok: true; rows: ContactImportRow[] }
  | { ok: false; error: string; line?: number };

export interface CsvReadOptions {
  // Characters parsed between two returns to the page.
  sliceSize?: number;
  // Called after each slice with the share of the text read, from 0 to 1.
  onProgress?: (fraction: number) => void;
  // Gives control back to the page between slices.
  pause?: () => Promise<void>;
  // Stops reading; the outcome is then never used.
  signal?: AbortSignal;
}

export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function withoutByteOrderMark(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

// Files edited by hand or joined from several exports mix CR LF and LF line ends (and old ones
// end lines with CR alone); the parser reads one kind per file, so every line end becomes LF.
// Line breaks inside quoted cells become LF as well.
function withLineFeeds(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

export function detectDelimiter(text: string): string {
  const sample = text.slice(0, DETECTION_SAMPLE);
  const guess = Papa.parse<string[]>(sample, { delimitersToGuess: DELIMITERS, preview: 10, skipEmptyLines: true });
  return guess.meta.delimiter && !guess.errors.some((error) => error.code === 'UndetectableDelimiter') ? guess.meta.delimiter : ',';
}

// The 1-based line of the character at `index`.
export function lineAt(text: string, index: number, linebreak: string): number {
  const mark = linebreak === '\r' ? '\r' : '\n';
  let line = 1;
  const end = Math.min(Math.max(index, 0), text.length);
  for (let at = text.indexOf(mark); at !== -1 && at < end; at = text.indexOf(mark, at + 1)) line += 1;
  return line;
}

export function unreadableMessage(line: number | undefined, reason: string | undefined): string {
  if (line === undefined) return UNREADABLE_CSV;
  return `${UNREADABLE_CSV} ${reason ? `${reason.replace(/\.$/, '')} on line ${line}.` : `The problem is on line ${line}.`}`;
}

export function readContactCsv(source: string, options: CsvReadOptions = {}): Promise<CsvReadOutcome> {
  const text = withLineFeeds(withoutByteOrderMark(source));
  const pause = options.pause ?? nextTask;
  const delimiter = detectDelimiter(text);

  return new Promise((resolve) => {
    let columns: ColumnMap | null = null;
    let sawHeadings = false;
    const rows: ContactImportRow[] = [];
    let base = 0;
    let settled = false;
    const finish = (outcome: CsvReadOutcome) => {
      if (settled) return;
      settled = true;
      resolve(outcome);
    };

    try {
      Papa.parse<string[]>(text, {
        delimiter,
        skipEmptyLines: true,
        chunkSize: options.sliceSize ?? DEFAULT_SLICE,
        chunk(result: Papa.ParseResult<string[]>, parser: Papa.Parser) {
          const failure = result.errors.find((error) => error.type === 'Quotes');
          if (failure) {
            const index = typeof failure.index === 'number' ? base + failure.index : base;
            const line = lineAt(text, index, result.meta.linebreak);
            finish({ ok: false, error: unreadableMessage(line, failure.message), line });
            parser.abort();
            return;
          }
          for (const cells of result.data) {
            if (!sawHeadings) {
              sawHeadings = true;
              columns = columnsOfHeadings(cells);
              continue;
            }
            rows.push(rowOfCells(cells, columns!));
          }
          base = result.meta.cursor;
          options.onProgress?.(text.length === 0 ? 1 : Math.min(1, base / text.length));
          if (options.signal?.aborted) {
            parser.abort();
            return;
          }
          parser.pause();
          pause()
            .then(() => (options.signal?.aborted ? parser.abort() : parser.resume()))
            .catch((error: unknown) => finish({ ok: false, error: unreadableMessage(undefined, String(error)) }));
        },
        complete() {
          if (options.signal?.aborted) return finish({ ok: false, error: UNREADABLE_CSV });
          if (rows.length === 0) return finish({ ok: false, error: NO_CONTACT_ROWS });
          if (!rows.some((row) => (row.email ?? '') !== '')) return finish({ ok: false, error: NO_EMAIL_COLUMN });
          finish({ ok: true, rows });
        },
      });
    } catch {
      finish({ ok: false, error: UNREADABLE_CSV });
    }
  });
}
