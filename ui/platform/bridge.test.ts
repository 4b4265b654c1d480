import { afterEach, describe, expect, it } from 'vitest';
import { GATHERED_LIMIT, invoke, shellCall } from './bridge';

function installHandler(answer: (message: unknown) => Promise<unknown>) {
  window.webkit = { messageHandlers: { velmora: { postMessage: answer } } };
}

afterEach(() => {
  delete window.webkit;
});

describe('invoke', () => {
  it('posts {cmd, args} and returns the answer', async () => {
    let seen: unknown;
    installHandler(async (message) => {
      seen = message;
      return { status: 200, body: '{}' };
    });
    await expect(invoke('release_get_json', { request: { url: 'http://x' } })).resolves.toEqual({ status: 200, body: '{}' });
    expect(seen).toEqual({ cmd: 'release_get_json', args: { request: { url: 'http://x' } } });
  });

  it.each([
    ['a rejection carries the core text', async () => Promise.reject(new Error('Command nope not found')), 'Command nope not found'],
    ['a rejection with a bare string', async () => Promise.reject('bad'), 'bad'],
    ['an undefined answer is a failure', async () => undefined, 'Command x ended without an answer.'],
  ])('%s', async (_name, answer, text) => {
    installHandler(answer);
    await expect(invoke('x')).rejects.toThrow(text);
  });

  it('fails clearly outside the desktop window', async () => {
    await expect(invoke('x')).rejects.toThrow('The Velmora desktop core is not available in this window.');
  });
});

// A core that speaks the gathered form: it keeps every request it is given and answers a waiting
// message when the test says which requests have ended.
class GatheredCore {
  readonly messages: Array<{ channel: string; first: number; requests: string[] }> = [];
  readonly order: string[] = [];
  private readonly ready: string[] = [];
  private readonly waiting: Array<(lines: string) => void> = [];
  refuseWith: string | undefined;

  readonly handler = {
    postMessage: (message: unknown): Promise<unknown> => {
      const { channel, first, requests } = message as { channel: string; first: number; requests: string };
      const texts = requests === '' ? [] : requests.split('\n');
      this.messages.push({ channel, first, requests: texts });
      this.order.push(`gathered ${texts.length}`);
      if (this.refuseWith) return Promise.reject(new Error(this.refuseWith));
      return new Promise<unknown>((resolve) => {
        this.waiting.push(resolve as (lines: string) => void);
        this.answerReady();
      });
    },
  };

  // Ends requests: each line is "<number> =<json>" or "<number> !<json>".
  end(...lines: string[]): void {
    this.ready.push(...lines);
    this.answerReady();
  }

  waitingCount(): number {
    return this.waiting.length;
  }

  private answerReady(): void {
    if (this.ready.length === 0 || this.waiting.length === 0) return;
    this.waiting.shift()!(this.ready.splice(0).join('\n'));
  }
}

function installGathered(core: GatheredCore, single: (message: unknown) => Promise<unknown> = async () => 'single') {
  window.webkit = {
    messageHandlers: {
      velmora: { postMessage: single },
      velmoraGathered: core.handler,
      velmoraShell: {
        postMessage: async () => {
          core.order.push('shell');
          return 'shell answer';
        },
      },
    },
  };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('invoke, gathered', () => {
  it('sends the commands of one turn in one message, each as its own {cmd, args} text, in order', async () => {
    const core = new GatheredCore();
    installGathered(core);
    const a = invoke('echo', { text: 'a' });
    const b = invoke('nope');
    const c = invoke('echo', { text: 'c\nline' });
    await Promise.resolve();
    expect(core.messages).toHaveLength(1);
    const [message] = core.messages;
    expect(message.requests.map((text) => JSON.parse(text))).toEqual([
      { cmd: 'echo', args: { text: 'a' } },
      { cmd: 'nope', args: {} },
      { cmd: 'echo', args: { text: 'c\nline' } },
    ]);
    const n = message.first;
    core.end(`${n + 2} ="c"`, `${n} ={"status":1}`, `${n + 1} !"Command nope not found"`);
    await expect(a).resolves.toEqual({ status: 1 });
    await expect(b).rejects.toThrow('Command nope not found');
    await expect(c).resolves.toBe('c');
  });

  it('keeps messages waiting while commands run, and takes answers as they come', async () => {
    const core = new GatheredCore();
    installGathered(core);
    const slow = invoke('slow');
    const quick = invoke('quick');
    await Promise.resolve();
    const n = core.messages[0].first;
    core.end(`${n + 1} =2`);
    await expect(quick).resolves.toBe(2);
    await tick();
    // The page keeps empty messages waiting for the slow command's answer.
    expect(core.waitingCount()).toBeGreaterThan(0);
    expect(core.messages.slice(1).every((m) => m.requests.length === 0)).toBe(true);
    core.end(`${n} =1`);
    await expect(slow).resolves.toBe(1);
    await tick();
    const posted = core.messages.length;
    await tick();
    expect(core.messages.length).toBe(posted);
  });

  it('maps an answer that is not JSON and an error that is not a text to the same failure', async () => {
    const core = new GatheredCore();
    installGathered(core);
    const broken = invoke('x');
    const odd = invoke('y');
    await Promise.resolve();
    const n = core.messages[0].first;
    core.end(`${n} ={"a":`, `${n + 1} !{"not":"text"}`);
    await expect(broken).rejects.toThrow("The command's answer was not valid JSON.");
    await expect(odd).rejects.toThrow("The command's answer was not valid JSON.");
  });

  it('fails every command of a message the core refused as a whole', async () => {
    const core = new GatheredCore();
    core.refuseWith = 'Invalid gathered message: it carries more than 256 requests.';
    installGathered(core);
    const calls = [invoke('a'), invoke('b')];
    for (const call of calls) await expect(call).rejects.toThrow('Invalid gathered message: it carries more than 256 requests.');
  });

  it('splits a turn of more than GATHERED_LIMIT commands into messages numbered one after another', async () => {
    const core = new GatheredCore();
    installGathered(core);
    const calls = Array.from({ length: GATHERED_LIMIT + 3 }, (_, i) => invoke('n', { i }));
    await Promise.resolve();
    expect(core.messages.map((m) => m.requests.length)).toEqual([GATHERED_LIMIT, 3]);
    expect(core.messages[1].first).toBe(core.messages[0].first + GATHERED_LIMIT);
    expect(new Set(core.messages.map((m) => m.channel)).size).toBe(1);
    const first = core.messages[0].first;
    core.end(...calls.map((_, i) => `${first + i} =${i}`));
    await expect(Promise.all(calls)).resolves.toEqual(calls.map((_, i) => i));
  });

  it('sends gathered commands before a shell operation issued after them', async () => {
    const core = new GatheredCore();
    installGathered(core);
    void invoke('first').catch(() => undefined);
    await expect(shellCall('app_version')).resolves.toBe('shell answer');
    expect(core.order).toEqual(['gathered 1', 'shell']);
  });

  it('sends a message JSON cannot write alone, as the single form', async () => {
    const core = new GatheredCore();
    let seen: unknown;
    installGathered(core, async (message) => {
      seen = message;
      return 'single answer';
    });
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(invoke('x', { cyclic })).resolves.toBe('single answer');
    expect((seen as { cmd: string }).cmd).toBe('x');
    expect(core.messages).toHaveLength(0);
  });
});
