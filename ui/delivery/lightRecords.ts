// Records read for the views (the report dialog, the campaign details, the analytics, the sender
// health page, the runner monitor): every field but the rendered content, which no view shows and
// which is most of a record's size. They keep the `DeliveryRecord` type, so the views, the search,
// the figures and the CSV export read them as they read whole records; the report store refuses to
// save them (a saved light record would lose its message for good).

import { sealRecord } from './deliveryRecords';
import type { DeliveryRecord } from './deliveryTypes';

// The mark of a light record. A symbol key is copied by a spread (`{ ...record, status }`), so a
// changed copy of a light record is still known for one, and never written by `JSON.stringify`.
const LIGHT = Symbol('velmora.lightDeliveryRecord');

// The record without its rendered content, sealed.
export function lightRecord(record: DeliveryRecord): DeliveryRecord {
  const light = { ...record, renderedHtml: '', renderedPlainText: '', renderedPdfHtml: '', renderedPdfEmailMessage: '', [LIGHT]: true };
  return sealRecord(light);
}

export function isLightRecord(record: unknown): boolean {
  return typeof record === 'object' && record !== null && (record as { [LIGHT]?: unknown })[LIGHT] === true;
}

export const LIGHT_RECORD_SAVE_MESSAGE = 'A delivery record read without its message content cannot be saved.';

// Throws when any of `records` is a light record.
export function refuseLightRecords(records: readonly DeliveryRecord[]): void {
  for (const record of records) if (isLightRecord(record)) throw new Error(LIGHT_RECORD_SAVE_MESSAGE);
}

const CONTENT_KEYS = ['"renderedHtml":"', '"renderedPlainText":"', '"renderedPdfHtml":"', '"renderedPdfEmailMessage":"'];
const RENDERED = '"rendered';
const COMMA = 44;
const OPEN_BRACE = 123;
const BACKSLASH = 92;

// The index of the quote that ends the JSON string whose text starts at `from`, or -1.
function closingQuote(text: string, from: number): number {
  for (let at = text.indexOf('"', from); at >= 0; at = text.indexOf('"', at + 1)) {
    let slashes = 0;
    while (text.charCodeAt(at - 1 - slashes) === BACKSLASH) slashes += 1;
    if (slashes % 2 === 0) return at;
  }
  return -1;
}

// The JSON text of stored records (as `JSON.stringify` wrote it) with the values of the four
// content fields emptied, so that parsing it never makes their texts. A key counts only where a key
// can stand (after "{" or ","): inside a JSON string a quote is always escaped. Text it cannot
// follow is handed back as it is (the records are made light after parsing all the same).
export function withoutContentText(text: string): string {
  const pieces: string[] = [];
  let kept = 0;
  for (let at = text.indexOf(RENDERED); at >= 0; at = text.indexOf(RENDERED, at + 1)) {
    const before = text.charCodeAt(at - 1);
    if (before !== COMMA && before !== OPEN_BRACE) continue;
    const key = CONTENT_KEYS.find((each) => text.startsWith(each, at));
    if (!key) continue;
    const start = at + key.length;
    const end = closingQuote(text, start);
    if (end < 0) return text;
    pieces.push(text.slice(kept, start));
    kept = end;
    at = end;
  }
  if (pieces.length === 0) return text;
  pieces.push(text.slice(kept));
  return pieces.join('');
}
