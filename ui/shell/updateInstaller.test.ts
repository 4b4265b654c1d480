import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installSignedUpdate, updateProgressPercent, type UpdateInstallerDeps, type UpdateProgress } from './updateInstaller';
import type { NativeDownloadEvent } from './updaterBridge';

function deps(overrides: Partial<UpdateInstallerDeps> & { events?: NativeDownloadEvent[] } = {}) {
  const relaunch = vi.fn(async () => {});
  const { events = [], ...rest } = overrides;
  const used: UpdateInstallerDeps = {
    check: async () => ({ version: '0.2.0', currentVersion: '0.1.4', date: null, body: null }),
    downloadAndInstall: async (onEvent) => events.forEach(onEvent),
    relaunch,
    ...rest,
  };
  return { used, relaunch };
}

async function run(given: UpdateInstallerDeps) {
  const progress: UpdateProgress[] = [];
  const result = await installSignedUpdate((step) => progress.push(step), given);
  return { result, progress };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('installSignedUpdate', () => {
  it('reports every phase of a download with a known size, then relaunches', async () => {
    const { used, relaunch } = deps({
      events: [
        { event: 'Started', contentLength: 300 },
        { event: 'Progress', chunkLength: 100 },
        { event: 'Progress', chunkLength: 200 },
        { event: 'Finished' },
      ],
    });
    const { result, progress } = await run(used);
    expect(result).toEqual({ success: true, updateAvailable: true, version: '0.2.0' });
    expect(progress).toEqual([
      { phase: 'checking', message: 'Checking the signed Velmora update service…' },
      { phase: 'available', version: '0.2.0', message: 'Velmora 0.2.0 is ready to install.' },
      { phase: 'downloading', version: '0.2.0', message: 'Downloading Velmora 0.2.0…', downloadedBytes: 0, totalBytes: 300 },
      { phase: 'downloading', version: '0.2.0', message: 'Downloading Velmora 0.2.0…', downloadedBytes: 100, totalBytes: 300 },
      { phase: 'downloading', version: '0.2.0', message: 'Downloading Velmora 0.2.0…', downloadedBytes: 300, totalBytes: 300 },
      { phase: 'installing', version: '0.2.0', message: 'Installing Velmora 0.2.0…', downloadedBytes: 300, totalBytes: 300 },
      { phase: 'relaunching', version: '0.2.0', message: 'Velmora 0.2.0 was installed. Relaunching…', downloadedBytes: 300, totalBytes: 300 },
    ]);
    expect(progress.map(updateProgressPercent)).toEqual([null, null, 0, 33, 100, null, null]);
    expect(relaunch).toHaveBeenCalledTimes(1);
  });

  it('a download without announced size reports no total, so no percentage', async () => {
    const { used } = deps({ events: [{ event: 'Started', contentLength: null }, { event: 'Progress', chunkLength: 5 }, { event: 'Finished' }] });
    const { progress } = await run(used);
    const downloading = progress.filter((step) => step.phase === 'downloading');
    expect(downloading.map((step) => step.totalBytes)).toEqual([undefined, undefined]);
    expect(downloading.map(updateProgressPercent)).toEqual([null, null]);
  });

  it('with nothing to install it resolves up to date without downloading', async () => {
    const downloadAndInstall = vi.fn(async () => {});
    const { used, relaunch } = deps({ check: async () => null, downloadAndInstall });
    const { result, progress } = await run(used);
    expect(result).toEqual({ success: true, updateAvailable: false });
    expect(progress.map((step) => step.phase)).toEqual(['checking', 'up-to-date']);
    expect(progress[1].message).toBe('Velmora is already up to date.');
    expect(downloadAndInstall).not.toHaveBeenCalled();
    expect(relaunch).not.toHaveBeenCalled();
  });

  it.each([
    ['a failed check', { check: () => Promise.reject(new Error('Could not reach the update server: refused')) }, 'Could not reach the update server: refused'],
    [
      'a signature failure',
      {
        downloadAndInstall: async (onEvent: (event: NativeDownloadEvent) => void) => {
          onEvent({ event: 'Started', contentLength: 4 });
          onEvent({ event: 'Finished' });
          throw new Error('The update signature does not match the downloaded file.');
        },
      },
      'The update signature does not match the downloaded file.',
    ],
    ['a failure without text', { downloadAndInstall: () => Promise.reject(new Error('')) }, 'Velmora could not complete the native update.'],
    ['a failed relaunch', { relaunch: () => Promise.reject('relaunch refused') }, 'relaunch refused'],
  ])('%s ends in phase "error" and never rejects', async (_name, overrides, message) => {
    const { used } = deps(overrides as Partial<UpdateInstallerDeps>);
    const { result, progress } = await run(used);
    expect(result).toEqual({ success: false, updateAvailable: false, message });
    expect(progress.at(-1)).toEqual({ phase: 'error', message });
    expect(console.error).toHaveBeenCalledWith('[Velmora Native Updater] Update installation failed', expect.anything());
  });

  it('a throwing progress callback does not break the installation', async () => {
    const { used } = deps();
    const result = await installSignedUpdate(() => {
      throw new Error('display failed');
    }, used);
    expect(result.success).toBe(true);
  });
});

describe('updateProgressPercent', () => {
  it.each([
    [{ phase: 'downloading', message: '', downloadedBytes: 1, totalBytes: 3 }, 33],
    [{ phase: 'downloading', message: '', downloadedBytes: 2, totalBytes: 3 }, 67],
    [{ phase: 'downloading', message: '', downloadedBytes: 500, totalBytes: 300 }, 100],
    [{ phase: 'downloading', message: '', downloadedBytes: 0, totalBytes: 0 }, null],
    [{ phase: 'downloading', message: '', downloadedBytes: 10 }, null],
    [{ phase: 'installing', message: '', downloadedBytes: 3, totalBytes: 3 }, null],
    [null, null],
  ] as [UpdateProgress | null, number | null][])('%o gives %s', (progress, percent) => {
    expect(updateProgressPercent(progress)).toBe(percent);
  });
});
