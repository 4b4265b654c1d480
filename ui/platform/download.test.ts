import { describe, expect, it, vi } from 'vitest';
import { dashedFileName, downloadFile, fileNameSlug, isFinalNameOf, subscribeToDownloadEnds } from './download';
import { shellEventName } from './shell';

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

describe('the end of a download', () => {
  const folder = '/home/ann/Downloads';
  const end = (type: 'finished' | 'failed', fileName: string, message = '') => {
    window.dispatchEvent(new CustomEvent(shellEventName, { detail: { channel: 'downloads', type, fileName, folder, ...(type === 'failed' ? { message } : { path: `${folder}/${fileName}` }) } }));
  };

  it.each([
    ['report.csv', 'report.csv', true],
    ['report.csv', 'report (1).csv', true],
    ['report.csv', 'report (12).csv', true],
    ['report.csv', 'report (1).json', false],
    ['report.csv', 'other.csv', false],
    ['report.csv', 'report(1).csv', false],
    ['a.b (x).txt', 'a.b (x) (2).txt', true],
    ['notes', 'notes (1)', true],
  ])('%j may become %j: %s', (requested, final, expected) => {
    expect(isFinalNameOf(requested, final)).toBe(expected);
  });

  it("goes to the view that waits for it, once, and otherwise to the shell's own notice", () => {
    URL.createObjectURL = vi.fn(() => 'blob:velmora://app/1');
    URL.revokeObjectURL = vi.fn();
    const unclaimed: string[] = [];
    const unsubscribe = subscribeToDownloadEnds((outcome) => unclaimed.push(`${outcome.type} ${outcome.fileName}`));
    const seen: string[] = [];
    try {
      downloadFile('a', 'report.csv', 'text/csv', 0, (outcome) => seen.push(`${outcome.type} ${outcome.fileName}`));
      const stop = downloadFile('b', 'summary.json', 'application/json', 0, (outcome) => seen.push(`${outcome.type} ${outcome.fileName}`));
      // Nothing is said at the click.
      expect(seen).toEqual([]);
      end('failed', 'report (1).csv', 'Permission denied');
      end('finished', 'report (1).csv');
      expect(seen).toEqual(['failed report (1).csv']);
      expect(unclaimed).toEqual(['finished report (1).csv']);
      // A view that stopped waiting (it closed) leaves the end to the shell's notice.
      stop();
      end('finished', 'summary.json');
      expect(seen).toEqual(['failed report (1).csv']);
      expect(unclaimed).toEqual(['finished report (1).csv', 'finished summary.json']);
    } finally {
      unsubscribe();
    }
  });
});
