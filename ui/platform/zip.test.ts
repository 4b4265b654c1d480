import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { crc32, normalizeZipEntryName, writeStoredZip } from './zip';

const folder = mkdtempSync(join(tmpdir(), 'velmora-zip-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

// Reads an archive back with Python's zipfile: names, CRC check result and contents (hex).
function readBack(archive: Uint8Array): { names: string[]; bad: string | null; data: Record<string, string> } {
  const path = join(folder, `a${Math.random().toString(36).slice(2)}.zip`);
  writeFileSync(path, archive);
  const script = [
    'import json, sys, zipfile',
    'z = zipfile.ZipFile(sys.argv[1])',
    'print(json.dumps({"names": z.namelist(), "bad": z.testzip(), "data": {n: z.read(n).hex() for n in z.namelist()}, "methods": [i.compress_type for i in z.infolist()]}))',
  ].join('\n');
  const out = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' }));
  expect(out.methods.every((method: number) => method === 0)).toBe(true);
  execFileSync('unzip', ['-tq', path]);
  return out;
}

const hex = (text: string) => Buffer.from(text, 'utf8').toString('hex');

describe('ZIP writer', () => {
  it('writes one stored entry in exactly 111 bytes with the standard CRC', () => {
    const archive = writeStoredZip([{ name: 'a.txt', data: 'abc' }]);
    expect(archive.length).toBe(111);
    expect(crc32(new TextEncoder().encode('abc'))).toBe(0x352441c2);
    const view = new DataView(archive.buffer);
    expect(view.getUint32(14, true)).toBe(0x352441c2);
    expect(view.getUint16(6, true)).toBe(0x0800);
    expect(view.getUint32(archive.length - 6, true)).toBe(38);
    expect(readBack(archive)).toMatchObject({ names: ['a.txt'], bad: null, data: { 'a.txt': hex('abc') } });
  });

  it.each([
    ['/x/../y\\z.png', 'x/y/z.png'],
    ['../../etc/passwd', 'etc/passwd'],
    ['./a//b/./c', 'a/b/c'],
    ['\\\\server\\share', 'server/share'],
    ['..', ''],
  ])('stores %j as %j', (name, stored) => {
    expect(normalizeZipEntryName(name)).toBe(stored);
  });

  it('round-trips text, bytes and UTF-8 names through an independent reader, skipping empty names', () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, index) => index);
    const archive = writeStoredZip([
      { name: 'email.html', data: '<p>Grüße — 你好</p>' },
      { name: '../..', data: 'dropped' },
      { name: 'assets/image-01.png', data: bytes },
      { name: 'docs/résumé.txt', data: '' },
    ]);
    const back = readBack(archive);
    expect(back.names).toEqual(['email.html', 'assets/image-01.png', 'docs/résumé.txt']);
    expect(back.data['email.html']).toBe(hex('<p>Grüße — 你好</p>'));
    expect(back.data['assets/image-01.png']).toBe(Buffer.from(bytes).toString('hex'));
    expect(back.data['docs/résumé.txt']).toBe('');
  });

  it('writes an empty archive as the bare end record', () => {
    expect(Array.from(writeStoredZip([]))).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);
  });

  it('refuses more entries than the format can count', () => {
    const entries = Array.from({ length: 65536 }, (_, index) => ({ name: `f${index}`, data: '' }));
    expect(() => writeStoredZip(entries)).toThrow('A ZIP archive can hold at most 65535 files.');
  });
});
