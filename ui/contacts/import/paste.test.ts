import { describe, expect, it } from 'vitest';
import { isPastedAddress, pasteImportTotals, readPastedAddresses } from './paste';
import { summarizeCsvRows } from './summary';

describe('pasted addresses', () => {
  it('numbers refused lines by their place in the text, empty lines included', () => {
    const pasted = readPastedAddresses('Ann@Example.com\n\n\nann@example.com \r\na@b.io, c@d.io\n   \nnot-an-address\nbo@example.com');
    expect(pasted).toEqual({
      rows: [{ email: 'ann@example.com' }, { email: 'bo@example.com' }],
      lines: 5,
      duplicates: 1,
      invalid: [
        { line: 5, text: 'a@b.io, c@d.io' },
        { line: 7, text: 'not-an-address' },
      ],
    });
  });

  it('counts every non-empty line once in lines, valid rows, duplicates or invalid entries', () => {
    const pasted = readPastedAddresses('a@x.io\nA@X.IO\n\nb@x.io;c@x.io\n\n');
    expect(pasted.lines).toBe(3);
    expect(pasted.rows.length + pasted.duplicates + pasted.invalid.length).toBe(pasted.lines);
    expect(pasted.invalid).toEqual([{ line: 4, text: 'b@x.io;c@x.io' }]);
  });

  it.each([
    ['plain', 'ann@example.com', true],
    ['capitals and blanks', '  ANN@Example.COM  ', true],
    ['non-Latin letters', 'пользователь@пример.рф', true],
    ['non-Latin domain and local part', '用户@例子.广告', true],
    ['non-breaking spaces around', '\u00A0ann@example.com\u00A0', true],
    ['a non-breaking space inside', 'ann\u00A0lee@example.com', false],
    ['a comma between two addresses', 'a,b@c.d', false],
    ['a semicolon', 'a;b@c.d', false],
    ['no dot after the @', 'ann@localhost', false],
    ['a dot at the end', 'ann@example.', false],
    ['two @', 'a@b@c.d', false],
    ['a blank inside', 'ann lee@example.com', false],
    ['no local part', '@example.com', false],
  ])('%s: %j is an address: %s', (_name, line, expected) => {
    expect(isPastedAddress(line)).toBe(expected);
    expect(readPastedAddresses(line).rows.length).toBe(expected ? 1 : 0);
  });

  it('adds its own refusals and repeats to the store result', () => {
    const pasted = readPastedAddresses('a@x.io\na@x.io\nbad\nworse\n');
    expect(pasteImportTotals({ imported: 1, duplicates: 2, invalid: 0, existingAddedToList: 3 }, pasted)).toEqual({
      imported: 1,
      duplicates: 3,
      invalid: 2,
      existingAddedToList: 3,
    });
  });
});

describe('CSV row figures', () => {
  // Unlike pasted lines, a CSV cell is checked by the address pattern alone: "a,b@c.d" passes it.
  it('counts every row, repeats included, and takes the rest as invalid', () => {
    expect(
      summarizeCsvRows([
        { email: 'a@x.io' },
        { email: 'A@x.io' },
        { email: '' },
        {},
        { email: 'a,b@c.d' },
        { email: 'a\u00A0b@c.d' },
        { email: 'ü@ß.de' },
      ]),
    ).toEqual({ rows: 7, validEmailRows: 4, invalidRows: 3 });
  });
});
