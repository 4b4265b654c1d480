// How every OAuth wrapper names an account and calls its command.

import { invoke } from '../../platform/bridge';

// The address trimmed and lower-cased; an empty one fails with the provider's own sentence.
export function oauthAccountKey(address: string, requiredMessage: string): string {
  const key = (typeof address === 'string' ? address : '').trim().toLowerCase();
  if (key === '') throw new Error(requiredMessage);
  return key;
}

// Calls the command and resolves with its record unchanged; a rejection becomes an Error whose
// text is the core's sentence (the fallback only when there is none).
export async function callOAuthCommand<T>(command: string, args: Record<string, unknown>, fallback: string): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (reason) {
    if (reason instanceof Error && reason.message !== '') throw new Error(reason.message);
    if (typeof reason === 'string' && reason !== '') throw new Error(reason);
    throw new Error(fallback);
  }
}
