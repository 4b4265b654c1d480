// The text of a failed command or operation: an error's message, a rejected text as it is, and
// the caller's fallback for anything else (or an empty text).
export function failureText(reason: unknown, fallback: string): string {
  if (reason instanceof Error && reason.message !== '') return reason.message;
  if (typeof reason === 'string' && reason !== '') return reason;
  return fallback;
}

// Calls `run` and turns its rejection into an Error carrying the failure's text.
export async function withCommandFailure<T>(run: () => Promise<T>, fallback: string): Promise<T> {
  try {
    return await run();
  } catch (reason) {
    throw new Error(failureText(reason, fallback));
  }
}
