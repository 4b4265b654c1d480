// Ids of studio records: prefix, "-", the milliseconds since the epoch, "-", and up to seven
// base-36 characters of a random fraction (so two ids of the same millisecond still differ).

export function createStudioId(prefix = 'studio'): string {
  const random = Math.random().toString(36).slice(2, 9);
  return `${prefix}-${Date.now()}-${random}`;
}

export function nowIso(): string {
  return new Date().toISOString();
}

// Documents and blocks hold only JSON values, so a JSON round trip is a full deep copy.
export function deepCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}
