import { describe, expect, it } from 'vitest';
import { readEnvelope, serializeEnvelope } from './envelope';
import { chunkedListLayout, recordListLayout, samePart } from './layout';
import { readManifest, serializeManifest } from './manifest';

describe('readEnvelope', () => {
  it('round-trips what a store writes', () => {
    const text = serializeEnvelope({ items: [1, 2] }, 3);
    expect(text).toBe('{"state":{"items":[1,2]},"version":3}');
    expect(readEnvelope(text, 3)).toEqual({ kind: 'envelope', envelope: { state: { items: [1, 2] }, version: 3 } });
  });

  it('reads an older version as usable', () => {
    expect(readEnvelope('{"state":{},"version":1}', 3)).toMatchObject({ kind: 'envelope', envelope: { version: 1 } });
  });

  it('tells a missing value apart', () => {
    expect(readEnvelope(null, 3)).toEqual({ kind: 'absent' });
  });

  it.each([
    ['not JSON', '{"state":', /not JSON/],
    ['a JSON array', '[1,2]', /not a JSON object/],
    ['a JSON string', '"text"', /not a JSON object/],
    ['no state', '{"version":3}', /no "state" object/],
    ['a state that is a list', '{"state":[],"version":3}', /no "state" object/],
    ['no version', '{"state":{}}', /whole-number "version"/],
    ['a fractional version', '{"state":{},"version":2.5}', /whole-number "version"/],
    ['a version as text', '{"state":{},"version":"3"}', /whole-number "version"/],
    ['a newer version', '{"state":{},"version":4}', /version 4, newer than this release's 3/],
  ])('calls %s unreadable', (_case, text, reason) => {
    const reading = readEnvelope(text, 3);
    expect(reading.kind).toBe('unreadable');
    expect(reading.kind === 'unreadable' && reading.reason).toMatch(reason);
  });
});

describe('readManifest', () => {
  it('round-trips a manifest', () => {
    const manifest = { version: 8, fields: { a: 1 }, parts: ['k/one', 'k/two'] };
    expect(readManifest('k', serializeManifest(manifest))).toEqual(manifest);
  });

  it.each([
    ['the whole-state form', '{"state":{},"version":8}'],
    ['not JSON', 'nope'],
    ['a part outside the key', '{"version":8,"fields":{},"parts":["other/one"]}'],
    ['a part that is the bare prefix', '{"version":8,"fields":{},"parts":["k/"]}'],
    ['a repeated part', '{"version":8,"fields":{},"parts":["k/a","k/a"]}'],
    ['no fields', '{"version":8,"parts":[]}'],
  ])('is not a manifest: %s', (_case, text) => {
    expect(readManifest('k', text)).toBeNull();
  });
});

describe('layouts', () => {
  it('keeps one part per record, named by its encoded key, with repeats told apart', () => {
    const layout = recordListLayout<{ list: { id: string }[]; title: string }>('list', (record) => (record as { id: string }).id);
    const a = { id: 'a/b' };
    const b = { id: 'x' };
    const c = { id: 'x' };
    const split = layout.split({ list: [a, b, c], title: 'T' });
    expect(split.fields).toEqual({ title: 'T' });
    expect(split.parts).toEqual([
      { name: 'a%2Fb', value: a },
      { name: 'x', value: b },
      { name: 'x~2', value: c },
    ]);
    expect(layout.join(split.fields, split.parts, () => undefined)).toEqual({ title: 'T', list: [a, b, c] });
  });

  it('chunks a list from its end, so growing at the front leaves full chunks alone', () => {
    const layout = chunkedListLayout<{ list: number[] }>('list', 3);
    const before = layout.split({ list: [5, 4, 3, 2, 1] });
    expect(before.parts).toEqual([
      { name: 'chunk-1', value: [5, 4] },
      { name: 'chunk-0', value: [3, 2, 1] },
    ]);
    const after = layout.split({ list: [7, 6, 5, 4, 3, 2, 1] });
    expect(after.parts.map((part) => part.name)).toEqual(['chunk-2', 'chunk-1', 'chunk-0']);
    expect(after.parts[2].value).toEqual([3, 2, 1]);
    expect(layout.join({}, after.parts, () => undefined)).toEqual({ list: [7, 6, 5, 4, 3, 2, 1] });
    expect(layout.split({ list: [] }).parts).toEqual([]);
  });

  it('hands a chunk that is not a list to reject and joins the rest', () => {
    const layout = chunkedListLayout<{ list: number[] }>('list', 2);
    const rejected: string[] = [];
    const joined = layout.join({}, [{ name: 'chunk-1', value: { bad: true } }, { name: 'chunk-0', value: [1, 2] }], (part) => rejected.push(part.name));
    expect(joined).toEqual({ list: [1, 2] });
    expect(rejected).toEqual(['chunk-1']);
  });

  it('samePart compares by object and by the objects an array holds', () => {
    const record = { id: 1 };
    expect(samePart(record, record)).toBe(true);
    expect(samePart({ id: 1 }, { id: 1 })).toBe(false);
    expect(samePart([record], [record])).toBe(true);
    expect(samePart([record], [{ id: 1 }])).toBe(false);
    expect(samePart([record], [record, record])).toBe(false);
  });
});
