import { afterEach, describe, expect, it } from 'vitest';
import { checkNativeUpdate, downloadAndInstallNativeUpdate, runUpdaterJob, shellEventName, type NativeDownloadEvent } from './updaterBridge';

function emit(detail: unknown) {
  window.dispatchEvent(new CustomEvent(shellEventName, { detail }));
}

// A shell that answers each operation with a job id and then plays the given events for it.
// `beforeAnswer` events are dispatched before the operation's own answer arrives.
function installShell(play: (job: string) => { beforeAnswer?: unknown[]; afterAnswer?: unknown[] }, answer?: unknown) {
  const calls: unknown[] = [];
  let next = 1;
  window.webkit = {
    messageHandlers: {
      velmoraShell: {
        postMessage: async (message: unknown) => {
          calls.push(message);
          const job = `updater-${next++}`;
          const { beforeAnswer = [], afterAnswer = [] } = play(job);
          beforeAnswer.forEach(emit);
          setTimeout(() => afterAnswer.forEach(emit), 0);
          return answer ?? { job };
        },
      },
    },
  };
  return calls;
}

afterEach(() => {
  delete window.webkit;
});

describe('runUpdaterJob', () => {
  it('hands on the job’s progress and settles with its result, whether events come before or after the answer', async () => {
    const events: NativeDownloadEvent[] = [];
    const calls = installShell((job) => ({
      beforeAnswer: [{ channel: 'updater', job, type: 'progress', event: 'Started', contentLength: 10 }],
      afterAnswer: [
        // Another job's events and foreign events are none of this call's business.
        { channel: 'updater', job: 'updater-99', type: 'result', value: { version: 'other' } },
        { channel: 'other', job, type: 'result', value: 'foreign' },
        'not an object',
        { channel: 'updater', job, type: 'progress', event: 'Progress', chunkLength: 4 },
        { channel: 'updater', job, type: 'progress', event: 'Progress', chunkLength: -1 },
        { channel: 'updater', job, type: 'progress', event: 'Progress', chunkLength: 6 },
        { channel: 'updater', job, type: 'progress', event: 'Finished' },
        { channel: 'updater', job, type: 'result', value: { version: '0.2.0' } },
        { channel: 'updater', job, type: 'error', message: 'too late' },
      ],
    }));
    await expect(runUpdaterJob('updater_download_and_install', (event) => events.push(event))).resolves.toEqual({ version: '0.2.0' });
    expect(calls).toEqual([{ op: 'updater_download_and_install', args: {} }]);
    expect(events).toEqual([
      { event: 'Started', contentLength: 10 },
      { event: 'Progress', chunkLength: 4 },
      { event: 'Progress', chunkLength: 6 },
      { event: 'Finished' },
    ]);
  });

  it('rejects with the job’s error text', async () => {
    installShell((job) => ({ afterAnswer: [{ channel: 'updater', job, type: 'error', message: 'The update signature does not match the downloaded file.' }] }));
    await expect(downloadAndInstallNativeUpdate(() => {})).rejects.toThrow('The update signature does not match the downloaded file.');
  });

  it.each([
    ['a refused operation', () => Promise.reject(new Error('The updater is not available in this build.')), 'The updater is not available in this build.'],
    ['an answer without a job', async () => ({ started: true }), 'Shell operation updater_check did not start a job.'],
  ])('fails for %s', async (_name, answer, text) => {
    window.webkit = { messageHandlers: { velmoraShell: { postMessage: answer } } };
    await expect(runUpdaterJob('updater_check')).rejects.toThrow(text);
  });

  it('stops listening once the job is settled', async () => {
    const removed: string[] = [];
    const original = window.removeEventListener.bind(window);
    window.removeEventListener = ((type: string, listener: EventListenerOrEventListenerObject) => {
      removed.push(type);
      original(type, listener);
    }) as typeof window.removeEventListener;
    try {
      installShell((job) => ({ afterAnswer: [{ channel: 'updater', job, type: 'result', value: null }] }));
      await runUpdaterJob('updater_check');
      expect(removed).toEqual([shellEventName]);
    } finally {
      window.removeEventListener = original;
    }
  });
});

describe('checkNativeUpdate', () => {
  it.each([
    ['nothing newer', null, null],
    [
      'an update',
      { version: '0.2.0', currentVersion: '0.1.4', date: '2030-01-01T00:00:00Z', body: 'Notes' },
      { version: '0.2.0', currentVersion: '0.1.4', date: '2030-01-01T00:00:00Z', body: 'Notes' },
    ],
    ['an update without date and notes', { version: '0.2.0', currentVersion: '0.1.4', date: null, body: null }, { version: '0.2.0', currentVersion: '0.1.4', date: null, body: null }],
  ])('reads %s', async (_name, value, expected) => {
    installShell((job) => ({ afterAnswer: [{ channel: 'updater', job, type: 'result', value }] }));
    await expect(checkNativeUpdate()).resolves.toEqual(expected);
  });

  it('refuses an answer without a version', async () => {
    installShell((job) => ({ afterAnswer: [{ channel: 'updater', job, type: 'result', value: { currentVersion: '0.1.4' } }] }));
    await expect(checkNativeUpdate()).rejects.toThrow('The native updater gave an unreadable answer.');
  });
});
