// Checks of values read from storage, files, the core or form fields, shared by every room.

// True for a text that is empty or only white space, and for anything that is not a text.
export function isBlank(value: unknown): boolean {
  return typeof value !== 'string' || value.trim() === '';
}

// True for an object that is neither null nor an array: a record whose fields can be read.
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
