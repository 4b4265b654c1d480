// Stored texts packed with raw deflate. A chunk of delivery records holds many messages of one
// campaign that differ only in their merge values: compressed as a whole, each record after the
// first costs little more than what is its own (deflate finds a repeat up to 32 KB back, so the
// record before lies within reach while records stay under that size).
//
// A packed text is PACK_MARK followed by the deflated UTF-8 bytes, one character (U+0000..U+00FF)
// per byte, which the web view stores as one byte each. No JSON text starts with PACK_MARK, so a
// stored value is told apart by its first character: texts stored before packing existed (and
// small ones, which are never packed) read as they are.

import { Deflate, Inflate, inflateSync } from 'fflate';
import { nextTask } from './nextTask';

export const PACK_MARK = '\u0001';
// Texts shorter than this are stored as they are: too small for packing to pay.
export const PACK_MIN_LENGTH = 16 * 1024;
// The longest a run of packing or unpacking holds the page before it lets input and painting in.
const SLICE_MS = 8;
// Characters per String.fromCharCode call (its arguments go on the stack).
const CHARACTERS_PER_CALL = 8192;

export function isPackedText(text: string): boolean {
  return text.charCodeAt(0) === 1;
}

// Bytes handed to the stream at a time: a large text is packed in steps, with the page's turn
// between them.
const STEP_BYTES = 256 * 1024;

// Raw deflate in script (fflate): the web view's own CompressionStream and DecompressionStream
// leave the web process's native heap larger after every large report read (about 100 MB more
// for each 750 MB unpacked, never given back), while these buffers live on the script heap and go
// with it.
async function transformed(bytes: Uint8Array, stream: Deflate | Inflate): Promise<Uint8Array> {
  const pieces: Uint8Array[] = [];
  let length = 0;
  stream.ondata = (piece) => {
    pieces.push(piece);
    length += piece.length;
  };
  let sliceStart = performance.now();
  for (let start = 0; ; start += STEP_BYTES) {
    const end = Math.min(bytes.length, start + STEP_BYTES);
    // A damaged or cut packed text throws here.
    stream.push(bytes.subarray(start, end), end >= bytes.length);
    if (end >= bytes.length) break;
    if (performance.now() - sliceStart > SLICE_MS) {
      await nextTask();
      sliceStart = performance.now();
    }
  }
  if (pieces.length === 1) return pieces[0];
  const joined = new Uint8Array(length);
  let offset = 0;
  for (const piece of pieces) {
    joined.set(piece, offset);
    offset += piece.length;
  }
  return joined;
}

function bytesToText(bytes: Uint8Array): string {
  const pieces: string[] = [PACK_MARK];
  for (let start = 0; start < bytes.length; start += CHARACTERS_PER_CALL) {
    pieces.push(String.fromCharCode.apply(null, bytes.subarray(start, start + CHARACTERS_PER_CALL) as unknown as number[]));
  }
  return pieces.join('');
}

function textToBytes(text: string): Uint8Array | null {
  const bytes = new Uint8Array(text.length - 1);
  for (let index = 1; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (code > 0xff) return null;
    bytes[index - 1] = code;
  }
  return bytes;
}

function isWellFormed(text: string): boolean {
  const check = (text as { isWellFormed?: () => boolean }).isWellFormed;
  if (typeof check === 'function') return check.call(text);
  return !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);
}

// Whether packing is available and worth it for `text`. A text with an unpaired surrogate has no
// UTF-8 form and stays as it is (JSON.stringify never makes one).
export function shouldPack(text: string): boolean {
  return text.length >= PACK_MIN_LENGTH && isWellFormed(text);
}

export async function packText(text: string): Promise<string> {
  const packed = await transformed(new TextEncoder().encode(text), new Deflate({ level: 6 }));
  return bytesToText(packed);
}

// The text a stored value stands for: a packed one unpacked, any other as it is. Rejects when a
// packed value is damaged.
export async function unpackText(stored: string): Promise<string> {
  if (!isPackedText(stored)) return stored;
  const bytes = textToBytes(stored);
  if (!bytes) throw new Error('The packed text holds characters outside one byte.');
  const unpacked = await transformed(bytes, new Inflate());
  return new TextDecoder('utf-8', { fatal: true }).decode(unpacked);
}

// `unpackText` at once, for a text small enough to be unpacked within one turn of the page (a
// stored chunk of records): its unpacked text is used and let go in the same task.
export function unpackTextNow(stored: string): string {
  if (!isPackedText(stored)) return stored;
  const bytes = textToBytes(stored);
  if (!bytes) throw new Error('The packed text holds characters outside one byte.');
  return new TextDecoder('utf-8', { fatal: true }).decode(inflateSync(bytes));
}

// Maps `values` through `step` one after the other, letting the page have its turn between slices.
export async function inSlices<T, R>(values: readonly T[], step: (value: T) => Promise<R>): Promise<R[]> {
  const results: R[] = [];
  let sliceStart = performance.now();
  for (const value of values) {
    results.push(await step(value));
    if (performance.now() - sliceStart > SLICE_MS) {
      await nextTask();
      sliceStart = performance.now();
    }
  }
  return results;
}
