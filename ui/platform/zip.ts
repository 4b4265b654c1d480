// A ZIP writer: stored (uncompressed) entries with CRC-32, times and dates 0, no ZIP64. Entry
// names are cleaned so that no member can point outside the archive's folder; by default they
// are flagged as UTF-8 (general-purpose bit 11).

export interface ZipEntry {
  name: string;
  data: string | Uint8Array;
}

export const ZIP_MEDIA_TYPE = 'application/zip';
export const ZIP_MAX_ENTRIES = 65535;
const MAX_32 = 0xffffffff;

let crcTable: Uint32Array | null = null;

function table(): Uint32Array {
  if (crcTable) return crcTable;
  crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  return crcTable;
}

export function crc32(bytes: Uint8Array): number {
  const lookup = table();
  let crc = 0xffffffff;
  for (let index = 0; index < bytes.length; index += 1) crc = lookup[(crc ^ bytes[index]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// "/x/../y\z.png" -> "x/y/z.png": backslashes become "/", and empty, "." and ".." parts go.
export function normalizeZipEntryName(name: string): string {
  return name
    .replace(/\\/g, '/')
    .replace(/^\/+/, '')
    .split('/')
    .filter((part) => part !== '' && part !== '.' && part !== '..')
    .join('/');
}

export interface ZipOptions {
  // Whether the entries carry the UTF-8 name flag; true unless said otherwise.
  utf8NameFlag?: boolean;
}

export function writeStoredZip(entries: readonly ZipEntry[], options: ZipOptions = {}): Uint8Array {
  const flags = options.utf8NameFlag === false ? 0 : 0x0800;
  const encoder = new TextEncoder();
  const files = entries
    .map((entry) => ({ name: encoder.encode(normalizeZipEntryName(entry.name)), data: typeof entry.data === 'string' ? encoder.encode(entry.data) : entry.data }))
    .filter((file) => file.name.length > 0);
  if (files.length > ZIP_MAX_ENTRIES) throw new Error(`A ZIP archive can hold at most ${ZIP_MAX_ENTRIES} files.`);
  for (const file of files) if (file.name.length > 0xffff) throw new Error('A file name in the archive is too long.');

  const localSize = files.reduce((sum, file) => sum + 30 + file.name.length + file.data.length, 0);
  const centralSize = files.reduce((sum, file) => sum + 46 + file.name.length, 0);
  if (localSize > MAX_32 || centralSize > MAX_32) throw new Error('The archive would be larger than 4 GB, which this ZIP format cannot hold.');

  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (value: number) => {
    view.setUint16(at, value, true);
    at += 2;
  };
  const u32 = (value: number) => {
    view.setUint32(at, value >>> 0, true);
    at += 4;
  };
  const bytes = (value: Uint8Array) => {
    out.set(value, at);
    at += value.length;
  };

  const offsets: number[] = [];
  const crcs = files.map((file) => crc32(file.data));
  files.forEach((file, index) => {
    offsets.push(at);
    u32(0x04034b50);
    u16(20);
    u16(flags);
    u16(0);
    u16(0);
    u16(0);
    u32(crcs[index]);
    u32(file.data.length);
    u32(file.data.length);
    u16(file.name.length);
    u16(0);
    bytes(file.name);
    bytes(file.data);
  });
  const centralStart = at;
  files.forEach((file, index) => {
    u32(0x02014b50);
    u16(20);
    u16(20);
    u16(flags);
    u16(0);
    u16(0);
    u16(0);
    u32(crcs[index]);
    u32(file.data.length);
    u32(file.data.length);
    u16(file.name.length);
    u16(0);
    u16(0);
    u16(0);
    u16(0);
    u32(0);
    u32(offsets[index]);
    bytes(file.name);
  });
  const centralLength = at - centralStart;
  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(files.length);
  u16(files.length);
  u32(centralLength);
  u32(centralStart);
  u16(0);
  return out;
}
