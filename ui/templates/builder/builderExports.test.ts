import { describe, expect, it } from 'vitest';
import { buildEmlMessage, buildExportBundle, testMailtoLink } from './builderExports';
import { crc32, writeStoredZip } from '../../platform/zip';

interface ReadEntry {
  name: string;
  text: string;
  crc: number;
  size: number;
}

// Reads an archive by its central records, checking every fixed field of the layout on the way.
function readStoredZip(bytes: Uint8Array): ReadEntry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoder = new TextDecoder();
  const end = bytes.length - 22;
  expect(view.getUint32(end, true)).toBe(0x06054b50);
  expect([view.getUint16(end + 4, true), view.getUint16(end + 6, true), view.getUint16(end + 20, true)]).toEqual([0, 0, 0]);
  const count = view.getUint16(end + 8, true);
  expect(view.getUint16(end + 10, true)).toBe(count);
  const centralSize = view.getUint32(end + 12, true);
  let at = view.getUint32(end + 16, true);
  expect(at + centralSize).toBe(end);
  const entries: ReadEntry[] = [];
  for (let index = 0; index < count; index += 1) {
    expect(view.getUint32(at, true)).toBe(0x02014b50);
    expect([4, 6, 8, 10, 12, 14].map((offset) => view.getUint16(at + offset, true))).toEqual([20, 20, 0, 0, 0, 0]);
    const crc = view.getUint32(at + 16, true);
    const size = view.getUint32(at + 20, true);
    expect(view.getUint32(at + 24, true)).toBe(size);
    const nameLength = view.getUint16(at + 28, true);
    expect([30, 32, 34, 36].map((offset) => view.getUint16(at + offset, true))).toEqual([0, 0, 0, 0]);
    expect(view.getUint32(at + 38, true)).toBe(0);
    const local = view.getUint32(at + 42, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    expect(view.getUint32(local, true)).toBe(0x04034b50);
    expect([4, 6, 8, 10, 12].map((offset) => view.getUint16(local + offset, true))).toEqual([20, 0, 0, 0, 0]);
    expect([view.getUint32(local + 14, true), view.getUint32(local + 18, true), view.getUint32(local + 22, true)]).toEqual([crc, size, size]);
    expect(view.getUint16(local + 26, true)).toBe(nameLength);
    expect(view.getUint16(local + 28, true)).toBe(0);
    const data = bytes.subarray(local + 30 + nameLength, local + 30 + nameLength + size);
    expect(crc32(data)).toBe(crc);
    entries.push({ name, text: decoder.decode(data), crc, size });
    at += 46 + nameLength;
  }
  return entries;
}

const fields = {
  subject: 'Hello',
  previewText: 'Preview',
  plainTextContent: 'Plain é',
  businessName: 'Acme',
  postalAddress: '1 Main',
  unsubscribeText: 'Unsubscribe',
};

describe('ZIP writer', () => {
  it.each<[string, number]>([
    ['', 0],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('computes the standard CRC-32 of %j', (text, crc) => {
    expect(crc32(new TextEncoder().encode(text))).toBe(crc);
  });

  it('writes the bundle as three stored entries in order', () => {
    const entries = readStoredZip(buildExportBundle('<p>Hi ü</p>', fields));
    expect(entries.map((entry) => entry.name)).toEqual(['email.html', 'email.txt', 'template.json']);
    expect(entries[0]).toMatchObject({ text: '<p>Hi ü</p>', size: 12 });
    expect(entries[1]).toMatchObject({ text: 'Plain é', size: 8 });
    expect(JSON.parse(entries[2].text)).toEqual({
      subject: 'Hello',
      previewText: 'Preview',
      plainTextContent: 'Plain é',
      htmlContent: '<p>Hi ü</p>',
      businessName: 'Acme',
      postalAddress: '1 Main',
      unsubscribeText: 'Unsubscribe',
    });
    expect(entries[2].text).toContain('\n  "subject": "Hello"');
  });

  it('stores an empty plain text with size 0 and CRC 0', () => {
    const entries = readStoredZip(buildExportBundle('<p>x</p>', { ...fields, plainTextContent: '' }));
    expect(entries[1]).toEqual({ name: 'email.txt', text: '', crc: 0, size: 0 });
  });

  it('writes an empty archive as the end record alone', () => {
    expect(Array.from(writeStoredZip([]))).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);
  });
});

describe('EML message', () => {
  it('joins its lines with CR LF around the two bodies', () => {
    expect(buildEmlMessage('<p>Hi</p>\n<p>2</p>', { subject: 'Über {{firstName}}', plainTextContent: 'Line 1\nLine 2' }, 1700000000000)).toBe(
      [
        'Subject: Über {{firstName}}',
        'MIME-Version: 1.0',
        'Content-Type: multipart/alternative; boundary="velmora-1700000000000"',
        '',
        '--velmora-1700000000000',
        'Content-Type: text/plain; charset=UTF-8',
        '',
        'Line 1\nLine 2',
        '--velmora-1700000000000',
        'Content-Type: text/html; charset=UTF-8',
        '',
        '<p>Hi</p>\n<p>2</p>',
        '--velmora-1700000000000--',
      ].join('\r\n'),
    );
  });

  it('falls back for an empty subject and text, and keeps the subject on one line', () => {
    const empty = buildEmlMessage('<p/>', { subject: '', plainTextContent: '' }, 1);
    expect(empty.startsWith('Subject: Velmora email preview\r\n')).toBe(true);
    expect(empty).toContain('\r\n\r\nThis email contains an HTML message.\r\n');
    const injected = buildEmlMessage('<p/>', { subject: 'Hi\r\nBcc: victim@example.com', plainTextContent: 'x' }, 1);
    expect(injected.split('\r\n')[0]).toBe('Subject: Hi Bcc: victim@example.com');
    expect(injected).not.toMatch(/^Bcc:/m);
  });
});

describe('test message link', () => {
  it.each<[string, string, string, string, string | null]>([
    [' a.b+c@example.com ', 'Hi & bye', 'Line 1\nLine 2', 'Body', 'mailto:a.b%2Bc%40example.com?subject=Hi%20%26%20bye&body=Line%201%0ALine%202'],
    ['a@example.com', '', '', 'From the HTML', 'mailto:a%40example.com?subject=Velmora%20test%20email&body=From%20the%20HTML'],
    ['a@example.com', 's', '', '', 'mailto:a%40example.com?subject=s&body=Velmora%20email%20test'],
    ['not an address', 's', 'b', 'b', null],
    ['a b@example.com', 's', 'b', 'b', null],
    ['a@example', 's', 'b', 'b', null],
  ])('%j gives %j', (recipient, subject, plain, body, expected) => {
    expect(testMailtoLink(recipient, subject, plain, body)).toBe(expected);
  });
});
