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
