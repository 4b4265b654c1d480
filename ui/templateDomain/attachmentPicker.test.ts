import { afterEach, describe, expect, it } from 'vitest';
import { pickEmailAttachments } from './attachmentPicker';

function answerWith(answer: (message: unknown) => Promise<unknown>): unknown[] {
  const seen: unknown[] = [];
  window.webkit = {
    messageHandlers: {
      velmora: {
        postMessage: (message) => {
          seen.push(message);
          return answer(message);
        },
      },
    },
  };
  return seen;
}

afterEach(() => {
  delete window.webkit;
});

describe('pickEmailAttachments', () => {
  it('calls the picker without arguments and hands back its records', async () => {
    const records = [{ id: '2f1c0b8e-2a44-4f6e-9d2c-0c1d1e5b7a10', name: 'a.pdf', path: '/home/u/a.pdf', size: 12, contentType: 'application/pdf' }];
    const seen = answerWith(async () => records);
    await expect(pickEmailAttachments()).resolves.toEqual(records);
    expect(seen).toEqual([{ cmd: 'pick_email_attachments', args: {} }]);
  });

  it('gives an empty list when the user cancels', async () => {
    answerWith(async () => []);
    await expect(pickEmailAttachments()).resolves.toEqual([]);
  });

  it.each([
    ['the core refuses the pick', async () => Promise.reject(new Error('big.bin is larger than the 20 MB Velmora per-file safety limit.')), 'big.bin is larger than the 20 MB Velmora per-file safety limit.'],
    ['the answer is not a list', async () => ({ id: 'x' }), 'The attachment picker returned an unexpected answer.'],
  ])('fails with a message when %s', async (_name, answer, message) => {
    answerWith(answer);
    await expect(pickEmailAttachments()).rejects.toThrow(message);
  });
});
