// Turns the bytes of an imported CSV file into text. Spreadsheets write UTF-8 (with or without a
// byte-order mark), UTF-16 with a byte-order mark ("Unicode text"), or, by default on Windows, the
// Windows-1252 code page. A byte-order mark decides; without one the bytes are read as UTF-8 when
// they are valid UTF-8 and as Windows-1252 otherwise, so an accented name is never replaced by
// U+FFFD without a word. The encoding used is reported to the user.

export type CsvEncoding = 'UTF-8' | 'UTF-16LE' | 'UTF-16BE' | 'Windows-1252';

export interface DecodedCsv {
  text: string;
  encoding: CsvEncoding;
  byteOrderMark: boolean;
}

// Windows-1252 is Latin-1 except for 0x80..0x9F, which hold typographic characters (the five
// bytes the code page leaves unassigned keep their C1 code points, as browsers read them). Decoded
// here rather than through TextDecoder, whose windows-1252 is plain Latin-1 in some runtimes.
const WINDOWS_1252_HIGH = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
];

function decodeWindows1252(bytes: Uint8Array): string {
  let text = '';
  for (let start = 0; start < bytes.length; start += 8192) {
    const codes = Array.from(bytes.subarray(start, start + 8192), (byte) => (byte >= 0x80 && byte < 0xa0 ? WINDOWS_1252_HIGH[byte - 0x80] : byte));
    text += String.fromCharCode(...codes);
  }
  return text;
}

function startsWith(bytes: Uint8Array, prefix: readonly number[]): boolean {
  return prefix.every((byte, index) => bytes[index] === byte);
}

export function decodeCsvBytes(bytes: Uint8Array): DecodedCsv {
  if (startsWith(bytes, [0xef, 0xbb, 0xbf])) {
    return { text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes.subarray(3)), encoding: 'UTF-8', byteOrderMark: true };
  }
  if (startsWith(bytes, [0xff, 0xfe])) {
    return { text: new TextDecoder('utf-16le', { ignoreBOM: true }).decode(bytes.subarray(2)), encoding: 'UTF-16LE', byteOrderMark: true };
  }
  if (startsWith(bytes, [0xfe, 0xff])) {
    return { text: new TextDecoder('utf-16be', { ignoreBOM: true }).decode(bytes.subarray(2)), encoding: 'UTF-16BE', byteOrderMark: true };
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), encoding: 'UTF-8', byteOrderMark: false };
  } catch {
    return { text: decodeWindows1252(bytes), encoding: 'Windows-1252', byteOrderMark: false };
  }
}

// The line of the import summary that names the encoding.
export function encodingLabel(decoded: Pick<DecodedCsv, 'encoding' | 'byteOrderMark'>): string {
  const mark = decoded.encoding === 'UTF-8' ? (decoded.byteOrderMark ? ' with byte-order mark' : '') : '';
  return `Read as ${decoded.encoding}${mark}`;
}
