// The two message handlers the native shell installs in the main frame: "velmora" for the
// application's named commands and "velmoraShell" for the shell's own operations.

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

function handler(name: string): MessageHandler {
  const found = typeof window !== 'undefined' ? window.webkit?.messageHandlers?.[name] : undefined;
  if (!found) throw new Error('The Velmora desktop core is not available in this window.');
  return found;
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

async function post(name: string, message: unknown, what: string): Promise<unknown> {
  let value: unknown;
  try {
    value = await handler(name).postMessage(message);
  } catch (error) {
    throw new Error(errorText(error));
  }
  // Every command answers with a value or an error; undefined means the call was dropped.
  if (value === undefined) throw new Error(`${what} ended without an answer.`);
  return value;
}

// Calls a named command of the core. A rejected command becomes an Error carrying its text.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await post('velmora', { cmd, args }, `Command ${cmd}`)) as T;
}

// Calls one of the shell's own operations (version, opening URLs, OS and architecture, exit).
export async function shellCall<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await post('velmoraShell', { op, args }, `Shell operation ${op}`)) as T;
}
