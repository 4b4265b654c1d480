// The manifest a partitioned store keeps under its own key in the database. Partitioned stores
// hold one store's data under several entries of the same object store:
//
//   "<store key>"                the manifest: {"version": n, "fields": {...}, "parts": ["<store key>/<name>", ...]}
//   "<store key>/<name>"         one part: the JSON of one record, or of a chunk (array) of records,
//                                exactly as the record is defined; <name> is chosen by the store's
//                                layout, e.g. "<campaignId>" or "<campaignId>/<chunk number>"
//   "<store key>:kept-aside:..." values set aside because they could not be read (see keptAside.ts)
//
// "fields" holds the store's small top-level fields that are not split into parts. The order of
// "parts" is the order in which the layout joins them back. A manifest has no "state" member,
// which tells it apart from the whole-state text {"state": ..., "version": n} of the same key (an
// older save, or a value copied over from the key-value storage); both are read, and the next
// save writes the manifest form. One save is one transaction: the changed parts, the removed
// parts and, when the list or the fields changed, the manifest.

import { isPlainObject, isWholeNumber } from './envelope';

export interface PartsManifest {
  version: number;
  fields: Record<string, unknown>;
  parts: string[];
}

export function partKey(storeKey: string, name: string): string {
  return `${storeKey}/${name}`;
}

export function partPrefixRange(storeKey: string): [string, string] {
  // Every key that starts with "<store key>/": "/" is U+002F and "0" the next code unit.
  return [`${storeKey}/`, `${storeKey}0`];
}

export function serializeManifest(manifest: PartsManifest): string {
  return JSON.stringify({ version: manifest.version, fields: manifest.fields, parts: manifest.parts });
}

// The manifest in a stored text, or null when the text is something else (the whole-state form,
// or not JSON at all). The part names must lie under the store's own key.
export function readManifest(storeKey: string, text: string | null): PartsManifest | null {
  if (text === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isPlainObject(parsed) || 'state' in parsed) return null;
  const { version, fields, parts } = parsed;
  if (!isWholeNumber(version) || !isPlainObject(fields) || !Array.isArray(parts)) return null;
  const prefix = `${storeKey}/`;
  if (!parts.every((name) => typeof name === 'string' && name.startsWith(prefix) && name.length > prefix.length)) return null;
  if (new Set(parts).size !== parts.length) return null;
  return { version, fields, parts: parts as string[] };
}
