// How a partitioned store splits its persisted state into parts and joins them back. Part names
// are relative to the store's key ("<store key>/<name>" in the database, see manifest.ts); each
// part's value is one record, or an array (chunk) of records, in the record's own JSON shape.

export interface PartEntry {
  name: string;
  value: unknown;
  // On load: the key it was read from, when that differs from "<store key>/<name>".
  stored?: string;
  // On load: a part the layout asked to defer (`deferPart`). Its value is an empty array that
  // `persist.readDeferred` fills in place with the part's records once they are asked for; a
  // split that hands out that very array writes nothing for the part.
  deferred?: boolean;
}

export interface SplitState {
  // Small top-level fields kept in the manifest itself.
  fields: Record<string, unknown>;
  parts: PartEntry[];
}

export interface PartitionLayout<P> {
  split(state: P): SplitState;
  // `parts` in manifest order, with the values as parsed; the result is checked by the store. A part
  // that cannot belong to the state is handed to `reject` (it is then set aside) and left out.
  join(fields: Record<string, unknown>, parts: PartEntry[], reject: (part: PartEntry, reason: string) => void): Record<string, unknown>;
  // The order to join parts in when the manifest that held it was lost (names relative to the
  // store's key, possibly with a "#<n>" suffix); absent: the order of the names.
  recoverOrder?(names: string[]): string[];
  // Optional, for layouts that know which of their parts a change touched: the split of `state`
  // as a change of the layout's previous split (the last `split` or `splitChanges`), or null when
  // the layout cannot tell it so (the store then takes the whole `split`). Counts as a split: the
  // next one starts from it.
  splitChanges?(state: P): SplitChanges | null;
  // Parts (names relative to the store's key) that the load leaves unread: lists of records the
  // store reads on demand. Only parts of a manifest are deferred.
  deferPart?(name: string): boolean;
  // Optional: the text written for a part's value, the very text `JSON.stringify` gives, for
  // layouts that can make it at less cost (the text of a record that never changes, kept).
  partText?(value: unknown): string;
}

// A split given as its difference from the previous one: the same part names in the same order,
// the manifest fields, and every part whose value is not the very value of the previous split
// (with its new value). The store writes the listed parts and never looks at the others.
export interface SplitChanges {
  fields: Record<string, unknown>;
  changed: PartEntry[];
}

// Two part values are the same when they are the same object, or arrays holding the same objects.
// Stores change records by replacing them, so this tells unchanged parts apart without
// serialising anything.
export function samePart(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) return false;
  return true;
}

function withoutField(state: object, field: string): Record<string, unknown> {
  const fields: Record<string, unknown> = { ...(state as Record<string, unknown>) };
  delete fields[field];
  return fields;
}

// One part per record of the list `field`, named by the record's key (URI-encoded, so a key can
// hold no "/"); the other top-level fields go to the manifest. A repeated key gets "~2", "~3", ...
export function recordListLayout<P extends object>(field: keyof P & string, keyOf: (record: unknown) => string): PartitionLayout<P> {
  return {
    split(state) {
      const list = (state as Record<string, unknown>)[field];
      const records = Array.isArray(list) ? list : [];
      const seen = new Map<string, number>();
      const parts = records.map((record) => {
        const base = encodeURIComponent(keyOf(record));
        const count = (seen.get(base) ?? 0) + 1;
        seen.set(base, count);
        return { name: count === 1 ? base : `${base}~${count}`, value: record };
      });
      return { fields: withoutField(state, field), parts };
    },
    join(fields, parts) {
      return { ...fields, [field]: parts.map((part) => part.value) };
    },
  };
}

// The list `field` in chunks of `chunkSize` records, one part per chunk ("chunk-<n>"). Chunks are
// counted from the list's end, so a list that grows at its front (newest first) keeps every full
// chunk unchanged and a save touches only the chunks whose records changed.
export function chunkedListLayout<P extends object>(field: keyof P & string, chunkSize: number): PartitionLayout<P> {
  const size = Math.max(1, Math.floor(chunkSize));
  // The chunks of the last split, by name: a chunk whose records are all the same objects is
  // handed out again as the same array, so unchanged chunks cost no allocation and compare at once.
  let previous = new Map<string, unknown[]>();
  return {
    split(state) {
      const list = (state as Record<string, unknown>)[field];
      const records = Array.isArray(list) ? list : [];
      const parts: PartEntry[] = [];
      const chunks = new Map<string, unknown[]>();
      let number = Math.ceil(records.length / size) - 1;
      for (let end = records.length - number * size; number >= 0; number -= 1, end += size) {
        const start = Math.max(0, end - size);
        const name = `chunk-${number}`;
        const before = previous.get(name);
        let chunk: unknown[];
        if (before && before.length === end - start && before.every((record, index) => record === records[start + index])) chunk = before;
        else chunk = records.slice(start, end);
        chunks.set(name, chunk);
        parts.push({ name, value: chunk });
      }
      previous = chunks;
      return { fields: withoutField(state, field), parts };
    },
    join(fields, parts, reject) {
      const records: unknown[] = [];
      const chunks = new Map<string, unknown[]>();
      for (const part of parts) {
        if (!Array.isArray(part.value)) {
          reject(part, `The stored part "${part.name}" is not a list of records.`);
          continue;
        }
        chunks.set(part.name, part.value);
        for (const record of part.value) records.push(record);
      }
      previous = chunks;
      return { ...fields, [field]: records };
    },
    recoverOrder: chunksNewestFirst,
  };
}

// Record parts named by ids that start with a creation time of a fixed width ("template-<ms>-…"),
// for lists kept newest first: the names in descending order.
export function newestIdFirst(names: string[]): string[] {
  return [...names].sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
}

// "chunk-<n>" names from the highest number (the front of the list) down; other names first.
export function chunksNewestFirst(names: string[]): string[] {
  const number = (name: string) => {
    const match = /^chunk-(\d+)(?:#\d+)?$/.exec(name);
    return match ? Number(match[1]) : Number.POSITIVE_INFINITY;
  };
  return [...names].sort((a, b) => number(b) - number(a) || (a < b ? -1 : a > b ? 1 : 0));
}
