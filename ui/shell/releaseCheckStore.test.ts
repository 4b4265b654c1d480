import { describe, expect, it, vi } from 'vitest';
import { createReleaseCheckStore, releaseCheckOutcome, type ReleaseCheckInput } from './releaseCheckStore';
import type { ReleaseAnswer, ReleaseInfo, ReleaseQuery } from './releaseClient';

const at = '2025-01-02T03:04:05.000Z';
const input: ReleaseCheckInput = { currentVersion: '1.0.0', channel: 'stable', platform: 'linux', architecture: 'x86_64' };

function release(fields: Partial<ReleaseInfo>): ReleaseInfo {
  return { version: '1.0.0', mandatory: false, ...fields };
}

describe('releaseCheckOutcome', () => {
  it.each<[string, ReleaseAnswer, string]>([
    ['an equal release marked mandatory is up to date', { success: true, release: release({ mandatory: true }) }, 'up-to-date'],
    ['an older release is up to date', { success: true, release: release({ version: '0.9.0' }) }, 'up-to-date'],
    ['a newer release is available', { success: true, release: release({ version: '1.0.1' }) }, 'available'],
    ['a newer mandatory release is mandatory', { success: true, release: release({ version: '1.1.0', mandatory: true }) }, 'mandatory'],
    [
      'a newer release whose minimum is above the installation is mandatory',
      { success: true, release: release({ version: '1.2.0', minimum_supported_version: '1.0.1' }) },
      'mandatory',
    ],
    [
      'a newer release whose minimum equals the installation is available',
      { success: true, release: release({ version: '1.2.0', minimum_supported_version: '1.0.0' }) },
      'available',
    ],
    [
      'an equal release whose minimum is above the installation is up to date',
      { success: true, release: release({ minimum_supported_version: '1.0.1' }) },
      'up-to-date',
    ],
    ['RELEASE_NOT_FOUND is not published', { success: false, code: 'RELEASE_NOT_FOUND', message: 'None.' }, 'not-published'],
    ['any other failure is an error', { success: false, code: 'INVALID_RELEASE_RESPONSE', message: 'Bad.' }, 'error'],
    ['a failure without code is an error', { success: false }, 'error'],
  ])('%s', (_name, answer, status) => {
    const outcome = releaseCheckOutcome(answer, '1.0.0', at);
    expect(outcome.status).toBe(status);
    expect(outcome.lastCheckedAt).toBe(at);
    if (answer.success) {
      expect(outcome).toMatchObject({ latestRelease: answer.release, errorCode: null, errorMessage: null });
    } else {
      expect(outcome).toMatchObject({ latestRelease: null, errorCode: answer.code ?? null, errorMessage: answer.message ?? null });
    }
  });
});

describe('useReleaseCheckStore', () => {
  it('starts unknown, shows checking while asking, then keeps the outcome and resolves whether it is newer', async () => {
    let finish: (answer: ReleaseAnswer) => void = () => {};
    const queries: ReleaseQuery[] = [];
    const store = createReleaseCheckStore(
      (query) =>
        new Promise((resolve) => {
          queries.push(query);
          finish = resolve;
        }),
    );
    expect(store.getState()).toMatchObject({ status: 'unknown', latestRelease: null, lastCheckedAt: null, errorCode: null, errorMessage: null });

    const pending = store.getState().checkForUpdates({ ...input, channel: 'beta' });
    expect(store.getState().status).toBe('checking');
    expect(queries).toEqual([{ product: 'velmora_desktop', channel: 'beta', platform: 'linux', architecture: 'x86_64' }]);
    finish({ success: true, release: release({ version: '1.3.0' }) });
    await expect(pending).resolves.toBe(true);
    expect(store.getState()).toMatchObject({ status: 'available', latestRelease: { version: '1.3.0' } });
    expect(Date.parse(store.getState().lastCheckedAt!)).not.toBeNaN();
  });

  it('a check clears the last error at once; clearReleaseError clears it by hand', async () => {
    const answers: ReleaseAnswer[] = [
      { success: false, code: 'RELEASE_NETWORK_ERROR', message: 'Offline.' },
      { success: true, release: release({}) },
    ];
    const store = createReleaseCheckStore(async () => answers.shift()!);
    await expect(store.getState().checkForUpdates(input)).resolves.toBe(false);
    expect(store.getState()).toMatchObject({ status: 'error', errorCode: 'RELEASE_NETWORK_ERROR', errorMessage: 'Offline.' });
    store.getState().clearReleaseError();
    expect(store.getState()).toMatchObject({ status: 'error', errorCode: null, errorMessage: null });
    await expect(store.getState().checkForUpdates(input)).resolves.toBe(false);
    expect(store.getState()).toMatchObject({ status: 'up-to-date', errorCode: null });
  });

  it('a requester that throws leaves an error, never "checking"', async () => {
    const store = createReleaseCheckStore(async () => {
      throw new Error('boom');
    });
    await expect(store.getState().checkForUpdates(input)).resolves.toBe(false);
    expect(store.getState()).toMatchObject({ status: 'error', errorCode: 'RELEASE_NETWORK_ERROR', errorMessage: 'boom' });
  });

  it('of two overlapping checks the one finishing last wins', async () => {
    const resolvers: Array<(answer: ReleaseAnswer) => void> = [];
    const store = createReleaseCheckStore(() => new Promise((resolve) => resolvers.push(resolve)));
    const first = store.getState().checkForUpdates(input);
    const second = store.getState().checkForUpdates(input);
    resolvers[1]({ success: true, release: release({ version: '2.0.0' }) });
    await second;
    resolvers[0]({ success: false, code: 'RELEASE_NOT_FOUND' });
    await first;
    expect(store.getState().status).toBe('not-published');
  });
});

describe('useReleaseCheckStore with the release client', () => {
  it('a success answer without a release ends in an error, not in "checking"', async () => {
    window.webkit = {
      messageHandlers: { velmora: { postMessage: async () => ({ status: 200, body: '{"success":true}' }) } },
    };
    const quiet = vi.spyOn(console, 'info').mockImplementation(() => {});
    try {
      const store = createReleaseCheckStore();
      await expect(store.getState().checkForUpdates(input)).resolves.toBe(false);
      expect(store.getState()).toMatchObject({
        status: 'error',
        errorCode: 'INVALID_RELEASE_RESPONSE',
        errorMessage: 'Release service returned HTTP 200 without a usable release.',
      });
    } finally {
      delete window.webkit;
      quiet.mockRestore();
    }
  });
});
