import type { RandomSource } from '../campaignDomain/renderer/randomSource';

// Hands out the given 32-bit values in order and fails when asked for more, so a test also proves
// how many draws were made.
export function scriptedRandom(values: readonly number[]): RandomSource & { remaining: () => number } {
  let next = 0;
  const source = () => {
    if (next >= values.length) throw new Error(`The scripted random source ran out after ${values.length} values.`);
    return values[next++];
  };
  return Object.assign(source, { remaining: () => values.length - next });
}

// A small seeded generator (mulberry32): the same seed gives the same values.
export function seededRandom(seed: number): RandomSource {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
}
