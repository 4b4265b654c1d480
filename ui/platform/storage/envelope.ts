// The text every persisted store writes under its key: {"state": <the store's data>, "version": <n>}.
// Reading it back tells apart a value that is missing, usable, or unreadable (and says why).

import { isPlainObject } from '../../kit';

// The stores' own shape checks take the record guard from here with the envelope's helpers.
export { isPlainObject };

export interface PersistedEnvelope {
  state: unknown;
  version: number;
}

export type EnvelopeReading =
  | { kind: 'absent' }
  | { kind: 'envelope'; envelope: PersistedEnvelope }
  | { kind: 'unreadable'; reason: string };

export function isWholeNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

export function serializeEnvelope(state: unknown, version: number): string {
  return JSON.stringify({ state, version });
}

// Parses the stored text of a whole-state store. A version that is not a whole number, or one
// newer than the store's own, comes from no release this code knows and is unreadable.
export function readEnvelope(text: string | null, currentVersion: number): EnvelopeReading {
  if (text === null) return { kind: 'absent' };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return { kind: 'unreadable', reason: `The stored value is not JSON (${error instanceof Error ? error.message : String(error)}).` };
  }
  return envelopeFromValue(parsed, currentVersion);
}

export function envelopeFromValue(parsed: unknown, currentVersion: number): EnvelopeReading {
  if (!isPlainObject(parsed)) return { kind: 'unreadable', reason: 'The stored value is not a JSON object.' };
  if (!isPlainObject(parsed.state)) return { kind: 'unreadable', reason: 'The stored value has no "state" object.' };
  const version = parsed.version;
  if (!isWholeNumber(version)) return { kind: 'unreadable', reason: 'The stored value has no whole-number "version".' };
  if (version > currentVersion) {
    return { kind: 'unreadable', reason: `The stored value has version ${version}, newer than this release's ${currentVersion}.` };
  }
  return { kind: 'envelope', envelope: { state: parsed.state, version } };
}
