// Random draws of the renderer. A source yields unsigned 32-bit values; the default one is the
// platform's cryptographic generator (the ordinary generator where there is none). Tests hand in
// a seeded source to fix every draw.

export type RandomSource = () => number;

export const cryptoRandomSource: RandomSource =
  typeof globalThis.crypto?.getRandomValues === 'function'
    ? () => globalThis.crypto.getRandomValues(new Uint32Array(1))[0]
    : () => Math.floor(Math.random() * 0x1_0000_0000);

// An index below `count`: one 32-bit value modulo the count; one item (or none) takes no draw.
export function drawIndex(random: RandomSource, count: number): number {
  if (count <= 1) return 0;
  return (random() >>> 0) % count;
}

const CAPITALS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const SMALL_LETTERS = 'abcdefghijklmnopqrstuvwxyz';

function letters(random: RandomSource, alphabet: string, length: number): string {
  let result = '';
  for (let index = 0; index < length; index += 1) result += alphabet[drawIndex(random, alphabet.length)];
  return result;
}

export function randomCapitals(random: RandomSource, length: number): string {
  return letters(random, CAPITALS, length);
}

export function randomSmallLetters(random: RandomSource, length: number): string {
  return letters(random, SMALL_LETTERS, length);
}

// A whole number from 100000 to 999999.
export function randomSixDigits(random: RandomSource): number {
  return 100000 + drawIndex(random, 900000);
}
