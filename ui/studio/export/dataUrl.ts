// Images embedded as data URLs, decoded for the export package's assets folder.

export interface DecodedDataUrl {
  mediaType: string;
  bytes: Uint8Array;
  extension: string;
}

const DATA_URL = /^data:([^;,]+)(;base64)?,([\s\S]*)$/;

export function studioAssetExtension(mediaType: string): string {
  const lower = mediaType.toLowerCase();
  if (lower.includes('png')) return 'png';
  if (lower.includes('jpeg') || lower.includes('jpg')) return 'jpg';
  if (lower.includes('gif')) return 'gif';
  if (lower.includes('webp')) return 'webp';
  if (lower.includes('svg')) return 'svg';
  return 'bin';
}

function base64Bytes(payload: string): Uint8Array {
  const compact = payload.replace(/\s+/g, '');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(compact) || compact.length % 4 === 1) throw new Error('Invalid Base64 payload.');
  const binary = atob(compact);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

// Percent-decoding to the octets the escapes name (RFC 2397): other characters are taken as UTF-8.
function percentBytes(payload: string): Uint8Array {
  const out: number[] = [];
  const encoder = new TextEncoder();
  for (let index = 0; index < payload.length; ) {
    const char = payload[index];
    if (char === '%') {
      const hex = payload.slice(index + 1, index + 3);
      if (!/^[0-9A-Fa-f]{2}$/.test(hex)) throw new Error('Invalid percent escape.');
      out.push(parseInt(hex, 16));
      index += 3;
      continue;
    }
    const codePoint = payload.codePointAt(index)!;
    const text = String.fromCodePoint(codePoint);
    out.push(...encoder.encode(text));
    index += text.length;
  }
  return Uint8Array.from(out);
}

// Null when the text is not a data URL or its payload does not decode.
export function decodeStudioDataUrl(url: string): DecodedDataUrl | null {
  const match = DATA_URL.exec(url);
  if (!match) return null;
  const mediaType = match[1];
  try {
    const bytes = match[2] ? base64Bytes(match[3]) : percentBytes(match[3]);
    return { mediaType, bytes, extension: studioAssetExtension(mediaType) };
  } catch {
    return null;
  }
}
