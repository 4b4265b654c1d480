// The manifest a partitioned store keeps under its own key in the database. Partitioned stores
// hold one store's data under several entries of the same object store:
//
//   "<store key>"                the manifest: {"version": n, "fields": {...}, "parts": ["<store key>/<name>", ...]}
//   "<store key>/<name>"         one part: the JSON of one record, or of a chunk (array) of records,
//                                exactly as the record is defined; <name> is chosen by the store's
//                                layout, e.g. "<campaignId>" or "<campaignId>/<chunk number>"
//   "<store key>:kept-aside:..." values set aside because they could not be read (see keptAside.ts)
//
// "kept" (optional) lists parts whose stored value the web view cannot read at all (damaged bytes
// read back as null): such a value cannot be copied aside, so it stays under its key, and saves
// never write or remove that key; a part that would be written there goes to "<key>#<n>" instead.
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
  kept?: string[];
}

export function partKey(storeKey: string, name: string): string {
  return `${storeKey}/${name}`;
}

export function partPrefixRange(storeKey: string): [string, string] {
  // Every key that starts with "<store key>/": "/" is U+002F and "0" the next code unit.
  return [`${storeKey}/`, `${storeKey}0`];
}

export function serializeManifest(manifest: PartsManifest): string {
  const { version, fields, parts, kept } = manifest;
  return JSON.stringify(kept && kept.length > 0 ? { version, fields, parts, kept } : { version, fields, parts });
}

// The name a part's value was stored under, without the "#<n>" that moved it off a kept key.
export function logicalPartName(relativeName: string): string {
  return relativeName.replace(/#\d+$/, '');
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
  const kept = Array.isArray(parsed.kept) ? parsed.kept.filter((name): name is string => typeof name === 'string' && name.startsWith(prefix)) : [];
  return kept.length > 0 ? { version, fields, parts: parts as string[], kept } : { version, fields, parts: parts as string[] };
}
