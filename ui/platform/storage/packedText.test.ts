import { expect, it } from 'vitest';
import { isPackedText, packText, PACK_MIN_LENGTH, shouldPack, unpackText, unpackTextNow } from './packedText';

it.each([
  ['ASCII JSON', JSON.stringify(Array.from({ length: 400 }, (_, index) => ({ id: `record-${index}`, note: 'same text '.repeat(10) })))],
  ['Latin-1 and beyond', JSON.stringify({ name: 'Zoë Martínez 東京 🚀 \u0000\u0001', body: 'Grüße aus Köln, ¿qué tal? '.repeat(1200) })],
  ['escaped lone surrogate', JSON.stringify({ text: 'a\uD800b'.repeat(5000) })],
  ['several megabytes, packed in steps', JSON.stringify(Array.from({ length: 30000 }, (_, index) => ({ contactId: `contact-${index}`, email: `person.${index}@example.com`, city: 'Köln' })))],
])('%s packs into one-byte characters and unpacks to the very text', async (_label, text) => {
  expect(shouldPack(text)).toBe(true);
  const packed = await packText(text);
  expect(isPackedText(packed)).toBe(true);
  expect(/[^\u0000-\u00ff]/.test(packed)).toBe(false);
  expect(packed.length).toBeLessThan(text.length / 4);
  expect(await unpackText(packed)).toBe(text);
  expect(unpackTextNow(packed)).toBe(text);
});

it('leaves small texts, texts with unpaired surrogates and JSON texts of earlier saves as they are', async () => {
  expect(shouldPack('[1,2,3]')).toBe(false);
  expect(shouldPack('x'.repeat(PACK_MIN_LENGTH - 1))).toBe(false);
  expect(shouldPack(`"${'a\uD800b'.repeat(PACK_MIN_LENGTH)}"`)).toBe(false);
  const earlier = JSON.stringify([{ id: 'delivery-1' }]);
  expect(isPackedText(earlier)).toBe(false);
  expect(await unpackText(earlier)).toBe(earlier);
});

it('rejects a packed text whose bytes are damaged', async () => {
  const packed = await packText(JSON.stringify({ body: 'text '.repeat(5000) }));
  await expect(unpackText(`${packed.slice(0, 10)}\u4e00${packed.slice(11)}`)).rejects.toThrow();
  await expect(unpackText(packed.slice(0, packed.length - 8))).rejects.toThrow();
  expect(() => unpackTextNow(packed.slice(0, packed.length - 8))).toThrow();
  expect(() => unpackTextNow(`${packed.slice(0, 10)}\u4e00${packed.slice(11)}`)).toThrow();
});

// Reports packed by earlier builds went through the web view's own raw-deflate stream.
async function throughStream(bytes: Uint8Array, stream: CompressionStream | DecompressionStream): Promise<Uint8Array> {
  const writer = stream.writable.getWriter();
  void writer.write(bytes as Uint8Array<ArrayBuffer>).then(() => writer.close());
  const reader = stream.readable.getReader();
  const pieces: number[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return Uint8Array.from(pieces);
    for (const byte of value) pieces.push(byte);
  }
}

it('reads texts packed by the platform stream of earlier builds, and packs what that stream reads', async () => {
  const text = JSON.stringify(Array.from({ length: 3000 }, (_, index) => ({ id: `record-${index}`, html: `<p>Grüße ${index}</p>`.repeat(20) })));
  const streamed = await throughStream(new TextEncoder().encode(text), new CompressionStream('deflate-raw'));
  const stored = '\u0001' + Array.from(streamed, (byte) => String.fromCharCode(byte)).join('');
  expect(await unpackText(stored)).toBe(text);

  const packed = await packText(text);
  const bytes = Uint8Array.from(packed.slice(1), (character) => character.charCodeAt(0));
  expect(new TextDecoder().decode(await throughStream(bytes, new DecompressionStream('deflate-raw')))).toBe(text);
});
