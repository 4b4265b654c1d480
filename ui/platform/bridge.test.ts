import { afterEach, describe, expect, it } from 'vitest';
import { invoke } from './bridge';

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
