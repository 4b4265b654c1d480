// The message handlers the native shell installs in the main frame: "velmora" for the
// application's named commands, "velmoraShell" for the shell's own operations and
// "velmoraGathered" for several named commands in one message.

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

// ---- Gathered commands ------------------------------------------------------------------------
// Commands issued in the same turn of the page (a task and its microtasks) travel to the core in one
// message of the "velmoraGathered" handler, each as the text of its own {cmd, args} message, which
// the core checks and runs exactly as a single message, in the order issued. Their answers come
// back a few at a time as the commands end, as lines "<number> =<result JSON>" or
// "<number> !<error text as JSON>", in the reply to a gathered message of this page: while
// commands are unanswered the page keeps WAITING_MESSAGES gathered messages waiting at the core
// (empty ones when it has nothing new to send), so that answers leave as soon as they are ready,
// also while the page's next message is still on its way.

export const GATHERED_LIMIT = 256;
export const WAITING_MESSAGES = 4;
const NOT_JSON = "The command's answer was not valid JSON.";

interface Waiter {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

function newChannelName(): string {
  const bytes = new Uint8Array(12);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

class Gatherer {
  private readonly channel = newChannelName();
  private nextNumber = 0;
  private queued: string[] = [];
  private queuedFirst = 0;
  private readonly unanswered = new Map<number, Waiter>();
  private waitingMessages = 0;
  private flushQueued = false;
  private pollQueued = false;

  constructor(readonly handler: MessageHandler) {}

  call(text: string): Promise<unknown> {
    const number = this.nextNumber++;
    if (this.queued.length === 0) this.queuedFirst = number;
    this.queued.push(text);
    const answer = new Promise<unknown>((resolve, reject) => this.unanswered.set(number, { resolve, reject }));
    if (this.queued.length >= GATHERED_LIMIT) this.flush();
    else if (!this.flushQueued) {
      this.flushQueued = true;
      queueMicrotask(() => {
        this.flushQueued = false;
        this.flush();
      });
    }
    return answer;
  }

  // Sends what is queued now, before any later message of the page.
  flush(): void {
    if (this.queued.length === 0) return;
    const texts = this.queued;
    const first = this.queuedFirst;
    this.queued = [];
    this.send(first, texts);
  }

  private send(first: number, texts: string[]): void {
    this.waitingMessages++;
    let reply: Promise<unknown>;
    try {
      reply = this.handler.postMessage({ channel: this.channel, first, requests: texts.join('\n') });
    } catch (error) {
      reply = Promise.reject(error);
    }
    reply.then(
      (lines) => {
        this.waitingMessages--;
        if (typeof lines === 'string') this.settle(lines);
        this.keepWaiting();
      },
      (error: unknown) => {
        // The message as a whole was refused: none of its commands ran.
        this.waitingMessages--;
        for (let i = 0; i < texts.length; i++) {
          const waiter = this.unanswered.get(first + i);
          if (!waiter) continue;
          this.unanswered.delete(first + i);
          waiter.reject(error);
        }
        this.keepWaiting();
      },
    );
  }

  private settle(lines: string): void {
    if (lines === '') return;
    for (const line of lines.split('\n')) {
      const space = line.indexOf(' ');
      const number = Number(line.slice(0, space));
      const waiter = this.unanswered.get(number);
      if (space < 0 || !waiter) continue;
      this.unanswered.delete(number);
      const kind = line.charAt(space + 1);
      let payload: unknown;
      try {
        payload = JSON.parse(line.slice(space + 2));
      } catch {
        waiter.reject(new Error(NOT_JSON));
        continue;
      }
      if (kind === '=') waiter.resolve(payload);
      else waiter.reject(new Error(typeof payload === 'string' ? payload : NOT_JSON));
    }
  }

  // Commands still running are answered in the reply to a waiting message: keep enough of them
  // at the core. The check runs as a task of its own, so that commands issued in answer to the
  // replies just settled go out first and serve for it.
  private keepWaiting(): void {
    if (this.pollQueued || !this.wantsMore()) return;
    this.pollQueued = true;
    setTimeout(() => {
      this.pollQueued = false;
      this.flush();
      while (this.wantsMore()) this.send(this.nextNumber, []);
    }, 0);
  }

  private wantsMore(): boolean {
    return this.unanswered.size > 0 && this.waitingMessages < WAITING_MESSAGES;
  }
}

let gatherer: Gatherer | undefined;

function gathererFor(found: MessageHandler | undefined): Gatherer | undefined {
  if (!found) return undefined;
  if (gatherer?.handler !== found) gatherer = new Gatherer(found);
  return gatherer;
}

function gatheredHandler(): MessageHandler | undefined {
  return typeof window !== 'undefined' ? window.webkit?.messageHandlers?.velmoraGathered : undefined;
}

// Sends the commands gathered so far, so that a message posted next reaches the core after them.
function flushGathered(): void {
  const found = gatheredHandler();
  if (found && gatherer?.handler === found) gatherer.flush();
}

async function post(name: string, message: unknown, what: string, gather = false): Promise<unknown> {
  let value: unknown;
  try {
    const gathering = gather ? gathererFor(gatheredHandler()) : undefined;
    // A message JSON cannot write (a cycle, a BigInt) goes alone, so the core answers it as before.
    let text: string | undefined;
    if (gathering) {
      try {
        text = JSON.stringify(message);
      } catch {
        text = undefined;
      }
    }
    if (gathering && text !== undefined) {
      value = await gathering.call(text);
    } else {
      flushGathered();
      value = await handler(name).postMessage(message);
    }
  } catch (error) {
    throw new Error(errorText(error));
  }
  // Every command answers with a value or an error; undefined means the call was dropped.
  if (value === undefined) throw new Error(`${what} ended without an answer.`);
  return value;
}

// Calls a named command of the core. A rejected command becomes an Error carrying its text.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await post('velmora', { cmd, args }, `Command ${cmd}`, true)) as T;
}

// Calls one of the shell's own operations (version, opening URLs, OS and architecture, exit).
export async function shellCall<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await post('velmoraShell', { op, args }, `Shell operation ${op}`)) as T;
}
