import { describe, expect, it } from 'vitest';
import { dashedFileName, fileNameSlug } from './download';

// The two ways names become parts of download file names. Callers add their own fallback for an
// empty result (and the delivery report also for a result of only "-").
describe('download file names', () => {
  it.each([
    ['Spring Sale 2026', 'spring-sale-2026', 'spring-sale-2026'],
    ['  Spring   Sale  ', 'spring-sale', 'spring-sale'],
    ['Q3: Launch / Beta!', 'q3-launch-beta', 'q3-launch-beta'],
    ['snake_case name', 'snake_case-name', 'snake_case-name'],
    ['tab\tname', 'tab-name', 'tab-name'],
    ['\u00a0nbsp\u00a0', 'nbsp', 'nbsp'],
    ['a--b', 'a-b', 'a-b'],
    ['x_-_y', 'x_-_y', 'x_-_y'],
    ['-lead trail-', '-lead-trail-', '-lead-trail-'],
    ['-', '-', '-'],
    ['---', '-', '-'],
    ['', '', ''],
    ['   ', '', ''],
    ['Привет мир', '-', ''],
    // A removed character at either end leaves a blank there: a "-" unless trimmed once more.
    ['é abc', '-abc', 'abc'],
    ['abc é', 'abc-', 'abc'],
    ['émile', 'mile', 'mile'],
    ['İstanbul Trip', 'stanbul-trip', 'stanbul-trip'],
  ])('fileNameSlug(%j) is %j, trimmed after removing %j', (name, slug, trimmed) => {
    expect(fileNameSlug(name)).toBe(slug);
    expect(fileNameSlug(name, { trimAfterRemoving: true })).toBe(trimmed);
  });

  it.each([
    ['Spring Sale 2026', 'Spring-Sale-2026'],
    ['  Spring   Sale  ', 'Spring-Sale'],
    ['Q3: Launch / Beta!', 'Q3-Launch-Beta'],
    ['snake_case name', 'snake-case-name'],
    ['x_-_y', 'x-y'],
    ['-lead trail-', 'lead-trail'],
    ['---', ''],
    ['', ''],
    ['Привет мир', ''],
    ['émile', 'mile'],
    ['MiXeD Case', 'MiXeD-Case'],
    // Lower-casing first changes what is kept: "İ" lower-cases to "i" and a combining dot.
    ['İstanbul Trip', 'stanbul-Trip'],
    ['İstanbul Trip'.toLowerCase(), 'i-stanbul-trip'],
  ])('dashedFileName(%j) is %j', (name, dashed) => {
    expect(dashedFileName(name)).toBe(dashed);
  });
});
