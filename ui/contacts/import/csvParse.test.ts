import { describe, expect, it } from 'vitest';
import { detectDelimiter, isCsvFileName, lineAt, NO_CONTACT_ROWS, NO_EMAIL_COLUMN, readContactCsv, UNREADABLE_CSV } from './csvParse';
import { decodeCsvBytes, encodingLabel } from './csvDecode';
import { fieldOfHeading } from './headings';

const immediately = () => Promise.resolve();

async function rowsOf(text: string, sliceSize?: number) {
  const outcome = await readContactCsv(text, { pause: immediately, sliceSize });
  if (!outcome.ok) throw new Error(outcome.error);
  return outcome.rows;
}

describe('heading aliases', () => {
  it.each([
    ['Email', 'email'],
    ['E-Mail', 'email'],
    ['  EMAIL_ADDRESS ', 'email'],
    ['Email  Address', 'email'],
    ['email\taddress', 'email'],
    ['EmailAddress', 'email'],
    ['Given Name', 'firstName'],
    ['first_name', 'firstName'],
    ['Surname', 'lastName'],
    ['Family   name', 'lastName'],
    ['Organisation', 'company'],
    ['Business', 'company'],
    ['Mobile Number', 'phone'],
    ['Telephone', 'phone'],
    ['Designation', 'jobTitle'],
    ['Title', 'jobTitle'],
    ['Nation', 'country'],
    ['Town', 'city'],
    ['Labels', 'tags'],
    ['Mail', null],
    ['e mail', null],
    ['First-Name', null],
    ['Emails', null],
  ])('%j feeds %s', (heading, field) => {
    expect(fieldOfHeading(heading)).toBe(field);
  });
});

describe('reading a CSV text', () => {
  it('maps headings through the aliases and trims every value', async () => {
    const rows = await rowsOf('E-Mail,Given Name,Organisation,Unknown\n  ann@example.com , Ann ,Acme ,zzz\n');
    expect(rows).toEqual([{ email: 'ann@example.com', firstName: 'Ann', company: 'Acme' }]);
  });

  it('takes the leftmost of several matching columns, also where its cell is empty', async () => {
    const rows = await rowsOf('Email,Email Address,Town\n,b@example.com,Pune\na@example.com,c@example.com,Goa\n');
    expect(rows).toEqual([
      { email: '', city: 'Pune' },
      { email: 'a@example.com', city: 'Goa' },
    ]);
  });

  it('gives missing cells as empty fields and skips empty lines', async () => {
    const rows = await rowsOf('email,first name,last name,tags\n\na@example.com\n\n\nb@example.com,Bo,Lee,"x;y|z"\n');
    expect(rows).toEqual([
      { email: 'a@example.com', firstName: '', lastName: '', tags: '' },
      { email: 'b@example.com', firstName: 'Bo', lastName: 'Lee', tags: 'x;y|z' },
    ]);
  });

  it.each([
    ['comma', ','],
    ['tab', '\t'],
    ['vertical bar', '|'],
    ['semicolon', ';'],
    ['record separator', '\x1e'],
    ['unit separator', '\x1f'],
  ])('detects the %s delimiter', async (_name, delimiter) => {
    const text = [['Email', 'First Name', 'City'], ['a@example.com', 'Ann', 'Pune'], ['b@example.com', 'Bo', 'Goa']]
      .map((cells) => cells.join(delimiter))
      .join('\n');
    expect(detectDelimiter(text)).toBe(delimiter);
    expect(await rowsOf(text)).toEqual([
      { email: 'a@example.com', firstName: 'Ann', city: 'Pune' },
      { email: 'b@example.com', firstName: 'Bo', city: 'Goa' },
    ]);
  });

  it('falls back to a comma when no delimiter can be told', async () => {
    expect(detectDelimiter('email\na@example.com\nb@example.com')).toBe(',');
    expect(await rowsOf('email\na@example.com\n')).toEqual([{ email: 'a@example.com' }]);
  });

  it.each([
    ['a quoted delimiter', 'email,company\n"a,b@c.d","Acme, Inc."\n', [{ email: 'a,b@c.d', company: 'Acme, Inc.' }]],
    ['doubled quotes', 'email,company\nx@y.io,"The ""Best"" Co"\n', [{ email: 'x@y.io', company: 'The "Best" Co' }]],
    ['a line break inside quotes', 'email,company\nx@y.io,"Line one\nLine two"\n', [{ email: 'x@y.io', company: 'Line one\nLine two' }]],
    ['CR LF line ends', 'email,city\r\nx@y.io,Pune\r\nz@y.io,Goa\r\n', [{ email: 'x@y.io', city: 'Pune' }, { email: 'z@y.io', city: 'Goa' }]],
    ['a quoted heading', '"Email","City"\nx@y.io,Pune\n', [{ email: 'x@y.io', city: 'Pune' }]],
    ['semicolons with quoted commas', 'Email;Company\nx@y.io;"A, B"\n', [{ email: 'x@y.io', company: 'A, B' }]],
    ['mixed CR LF and LF line ends', 'email,city\r\nx@y.io,"Pune"\nz@y.io,Goa\r\nw@y.io,"Agra"\r\n', [{ email: 'x@y.io', city: 'Pune' }, { email: 'z@y.io', city: 'Goa' }, { email: 'w@y.io', city: 'Agra' }]],
    ['LF line ends after a CR LF heading', '"email","city"\r\n"x@y.io","Pune"\n"z@y.io","Goa"', [{ email: 'x@y.io', city: 'Pune' }, { email: 'z@y.io', city: 'Goa' }]],
    ['CR line ends', 'email,city\rx@y.io,Pune\rz@y.io,Goa', [{ email: 'x@y.io', city: 'Pune' }, { email: 'z@y.io', city: 'Goa' }]],
  ])('follows CSV quoting: %s', async (_name, text, expected) => {
    expect(await rowsOf(text)).toEqual(expected);
  });

  it.each([
    ['a byte-order mark', '\uFEFFEmail,City\nx@y.io,Pune\n'],
    ['a byte-order mark before a quoted heading', '\uFEFF"Email",City\nx@y.io,Pune\n'],
    ['a byte-order mark with blanks', '\uFEFF  Email ,City\nx@y.io,Pune\n'],
  ])('drops %s', async (_name, text) => {
    expect(await rowsOf(text)).toEqual([{ email: 'x@y.io', city: 'Pune' }]);
  });

  it('keeps non-Latin text and non-breaking spaces as written, trimming them at the edges', async () => {
    const rows = await rowsOf('email,first name,city\n\u00A0用户@例子.广告\u00A0,Владимир, São\u00A0Paulo\n');
    expect(rows).toEqual([{ email: '用户@例子.广告', firstName: 'Владимир', city: 'São\u00A0Paulo' }]);
  });

  it.each([
    ['only a heading row', 'Email,First Name\n', NO_CONTACT_ROWS],
    ['an empty file', '', NO_CONTACT_ROWS],
    ['no email column', 'Mail,Name\na@example.com,Ann\n', NO_EMAIL_COLUMN],
    ['an email column with every cell empty', 'Email,Name\n,Ann\n ,Bo\n', NO_EMAIL_COLUMN],
  ])('reports %s', async (_name, text, error) => {
    expect(await readContactCsv(text, { pause: immediately })).toEqual({ ok: false, error });
  });

  it.each([
    ['an unterminated quote', 'email,name\na@example.com,Ann\nb@example.com,"Bo\n', 3],
    ['a quote in the middle of a quoted field', 'email,name\na@example.com,Ann\n\nb@example.com,"B"o"\nc@example.com,Cy\n', 4],
  ])('reports a parser failure with its line: %s', async (_name, text, line) => {
    const outcome = await readContactCsv(text, { pause: immediately });
    expect(outcome.ok).toBe(false);
    if (outcome.ok) return;
    expect(outcome.line).toBe(line);
    expect(outcome.error.startsWith(UNREADABLE_CSV)).toBe(true);
    expect(outcome.error).toContain(`line ${line}`);
  });

  it('numbers the failing line from the start of the text when it lies in a later slice', async () => {
    const lines = ['email,name', ...Array.from({ length: 300 }, (_, index) => `user${index}@example.com,Name ${index}`)];
    lines.splice(251, 0, 'bad@example.com,"unclosed');
    const outcome = await readContactCsv(lines.join('\n'), { pause: immediately, sliceSize: 512 });
    expect(outcome).toMatchObject({ ok: false, line: 252 });
  });

  it('reads in slices, reporting progress and returning to the page between them', async () => {
    const count = 2_000;
    const text = ['Email,City', ...Array.from({ length: count }, (_, index) => `u${index}@example.com,"City, ${index}"`)].join('\n');
    const progress: number[] = [];
    let pauses = 0;
    const outcome = await readContactCsv(text, {
      sliceSize: 4096,
      onProgress: (fraction) => progress.push(fraction),
      pause: async () => {
        pauses += 1;
      },
    });
    expect(outcome.ok && outcome.rows.length).toBe(count);
    expect(outcome.ok && outcome.rows[count - 1]).toEqual({ email: `u${count - 1}@example.com`, city: `City, ${count - 1}` });
    expect(outcome.ok && outcome.rows.every((row, index) => row.email === `u${index}@example.com`)).toBe(true);
    expect(pauses).toBeGreaterThan(5);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
    expect(progress[progress.length - 1]).toBe(1);
  });

  it('stops when its signal is aborted', async () => {
    const text = ['Email', ...Array.from({ length: 1_000 }, (_, index) => `u${index}@example.com`)].join('\n');
    const controller = new AbortController();
    let pauses = 0;
    const outcome = await readContactCsv(text, {
      sliceSize: 256,
      signal: controller.signal,
      pause: async () => {
        pauses += 1;
        if (pauses === 2) controller.abort();
      },
    });
    expect(outcome.ok).toBe(false);
    expect(pauses).toBe(2);
  });
});

describe('decoding the bytes of a file', () => {
  const rene = 'email,first name\nrene@example.com,René Ünal\n';
  const utf16 = (text: string, littleEndian: boolean) => {
    const bytes = new Uint8Array(2 + text.length * 2);
    const view = new DataView(bytes.buffer);
    view.setUint16(0, 0xfeff, littleEndian);
    for (let index = 0; index < text.length; index += 1) view.setUint16(2 + index * 2, text.charCodeAt(index), littleEndian);
    return bytes;
  };
  const utf8 = (text: string) => new TextEncoder().encode(text);
  const windows1252 = (text: string) => Uint8Array.from(text, (char) => (char === '€' ? 0x80 : char.charCodeAt(0)));

  it.each<[string, Uint8Array, string, string]>([
    ['UTF-8 without a byte-order mark', utf8(rene), 'UTF-8', 'Read as UTF-8'],
    ['UTF-8 with a byte-order mark', Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8(rene)]), 'UTF-8', 'Read as UTF-8 with byte-order mark'],
    ['UTF-16 little-endian', utf16(rene, true), 'UTF-16LE', 'Read as UTF-16LE'],
    ['UTF-16 big-endian', utf16(rene, false), 'UTF-16BE', 'Read as UTF-16BE'],
    ['Windows-1252', windows1252(rene), 'Windows-1252', 'Read as Windows-1252'],
  ])('reads %s', async (_name, bytes, encoding, label) => {
    const decoded = decodeCsvBytes(bytes);
    expect(decoded.text).toBe(rene);
    expect(decoded.encoding).toBe(encoding);
    expect(encodingLabel(decoded)).toBe(label);
    expect(await rowsOf(decoded.text)).toEqual([{ email: 'rene@example.com', firstName: 'René Ünal' }]);
  });

  it('reads the Windows-1252 characters that differ from Latin-1', () => {
    expect(decodeCsvBytes(Uint8Array.from([0x80, 0x93, 0x61, 0x94, 0x9a]))).toMatchObject({ text: '€“a”š', encoding: 'Windows-1252' });
  });

  it('keeps valid UTF-8 that a single-byte reading would garble', () => {
    expect(decodeCsvBytes(utf8('Zoë,€'))).toMatchObject({ text: 'Zoë,€', encoding: 'UTF-8' });
  });
});

describe('file names', () => {
  it.each([
    ['contacts.csv', true],
    ['CONTACTS.CSV', true],
    ['list.Csv', true],
    ['contacts.txt', false],
    ['contacts.csv.txt', false],
    ['csv', false],
  ])('%s is a CSV file: %s', (name, expected) => {
    expect(isCsvFileName(name)).toBe(expected);
  });
});

describe('line numbers', () => {
  it.each([
    ['a\nb\nc', 0, '\n', 1],
    ['a\nb\nc', 2, '\n', 2],
    ['a\nb\nc', 4, '\n', 3],
    ['a\r\nb\r\nc', 3, '\r\n', 2],
    ['a\rb\rc', 4, '\r', 3],
  ])('%j at %i is line %i', (text, index, linebreak, line) => {
    expect(lineAt(text, index, linebreak)).toBe(line);
  });
});
