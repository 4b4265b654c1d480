import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  alreadyCurrentMessage,
  createMandatoryUpdateStore,
  manualDownloadOpenedMessage,
  type MandatoryUpdateDeps,
} from './mandatoryUpdateStore';
import type { ReleasePolicy } from './releasePolicy';
import type { UpdateInstallResult, UpdateProgress } from './updateInstaller';

function policy(status: ReleasePolicy['status'], download_url?: string): ReleasePolicy {
  return {
    status,
    release: status === 'mandatory' || status === 'not-required' ? { version: '0.2.0', mandatory: true, ...(download_url ? { download_url } : {}) } : null,
    errorCode: status === 'error' ? 'RELEASE_NETWORK_ERROR' : null,
    errorMessage: status === 'error' ? 'Offline.' : null,
    checkedAt: '2030-01-01T00:00:00.000Z',
  };
}

// A deferred answer the test resolves when it wants.
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}

function makeStore(overrides: Partial<MandatoryUpdateDeps> = {}) {
  const deps: MandatoryUpdateDeps = {
    evaluate: vi.fn(async () => policy('mandatory')),
    install: vi.fn(async (): Promise<UpdateInstallResult> => ({ success: true, updateAvailable: true, version: '0.2.0' })),
    openUrl: vi.fn(async () => {}),
    ...overrides,
  };
  const store = createMandatoryUpdateStore(deps);
  store.getState().setInstalledVersion('0.1.4');
  store.getState().setPlatform({ os: 'linux', arch: 'x86_64' }, { platform: 'linux', architecture: 'x86_64' });
  return { store, deps };
}

beforeEach(() => {
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('policy checks', () => {
  it('take the installed version and identity, and keep the answer', async () => {
    const { store, deps } = makeStore();
    const pending = store.getState().checkPolicy();
    expect(store.getState()).toMatchObject({ checking: true, requestCounter: 1 });
    await pending;
    expect(deps.evaluate).toHaveBeenCalledWith({ currentVersion: '0.1.4', platform: 'linux', architecture: 'x86_64' });
    expect(store.getState()).toMatchObject({ checking: false, policy: policy('mandatory') });
  });

  it('do nothing without the version, and only warn without an identity', async () => {
    const { store, deps } = makeStore();
    store.getState().setInstalledVersion('');
    await store.getState().checkPolicy();
    store.getState().setInstalledVersion('0.1.4');
    store.getState().setPlatform({ os: 'plan9', arch: 'x86_64' }, null);
    await store.getState().checkPolicy();
    expect(deps.evaluate).not.toHaveBeenCalled();
    expect(store.getState().requestCounter).toBe(0);
    expect(console.warn).toHaveBeenCalledWith(
      '[Velmora Mandatory Update] Exact release identity is unavailable. Mandatory policy evaluation skipped.',
      { os: 'plan9', arch: 'x86_64' },
    );
  });

  it('drop an answer that arrives after a later check started or the schedule was torn down', async () => {
    const first = deferred<ReleasePolicy>();
    const second = deferred<ReleasePolicy>();
    const answers = [first.promise, second.promise];
    const { store } = makeStore({ evaluate: () => answers.shift()! });
    const firstCheck = store.getState().checkPolicy();
    const secondCheck = store.getState().checkPolicy();
    second.resolve(policy('not-required'));
    await secondCheck;
    first.resolve(policy('mandatory'));
    await firstCheck;
    expect(store.getState().policy?.status).toBe('not-required');
    expect(console.info).toHaveBeenCalledWith('[Velmora Mandatory Update] Ignoring stale policy response.', { request: 1, current: 2 });

    const late = deferred<ReleasePolicy>();
    const { store: torn } = makeStore({ evaluate: () => late.promise });
    const check = torn.getState().checkPolicy();
    torn.getState().invalidatePendingCheck();
    expect(torn.getState().checking).toBe(false);
    late.resolve(policy('mandatory'));
    await check;
    expect(torn.getState().policy).toBeNull();
  });

  it.each([
    ['a failed check', policy('error'), '[Velmora Mandatory Update] Release policy check failed.', 'warn'],
    ['nothing published', policy('not-published'), '[Velmora Mandatory Update] No Stable release policy is currently published for this target.', 'info'],
  ] as const)('%s lifts a block in force and is logged', async (_name, answer, line, level) => {
    const answers = [policy('mandatory'), answer];
    const { store } = makeStore({ evaluate: async () => answers.shift()! });
    await store.getState().checkPolicy();
    expect(store.getState().policy?.status).toBe('mandatory');
    await store.getState().checkPolicy();
    expect(store.getState().policy?.status).toBe(answer.status);
    expect(console[level]).toHaveBeenCalledWith(line, expect.objectContaining({ checkedAt: answer.checkedAt }));
  });

  it('an unexpected failure is logged and clears the checking flag', async () => {
    const { store } = makeStore({ evaluate: () => Promise.reject(new Error('boom')) });
    await store.getState().checkPolicy();
    expect(store.getState().checking).toBe(false);
    expect(store.getState().policy).toBeNull();
    expect(console.error).toHaveBeenCalledWith('[Velmora Mandatory Update] Unexpected mandatory-policy failure.', expect.any(Error));
  });
});

describe('install', () => {
  it('is ignored without a mandatory release and while installing', async () => {
    const { store, deps } = makeStore({ evaluate: async () => policy('not-required') });
    await store.getState().install();
    expect(deps.install).not.toHaveBeenCalled();

    const running = deferred<UpdateInstallResult>();
    const { store: blocked, deps: blockedDeps } = makeStore({ install: vi.fn(() => running.promise) });
    await blocked.getState().checkPolicy();
    const first = blocked.getState().install();
    await blocked.getState().install();
    running.resolve({ success: false, updateAvailable: false, message: 'x' });
    await first;
    expect(blockedDeps.install).toHaveBeenCalledTimes(1);
    expect(blocked.getState().installing).toBe(false);
  });

  it('keeps the progress, and after a success stays installing until the relaunch', async () => {
    const steps: UpdateProgress[] = [
      { phase: 'checking', message: 'Checking the signed Velmora update service…' },
      { phase: 'downloading', message: 'Downloading Velmora 0.2.0…', version: '0.2.0', downloadedBytes: 5, totalBytes: 10 },
    ];
    const seen: (UpdateProgress | null)[] = [];
    const { store } = makeStore({
      install: async (onProgress) => {
        for (const step of steps) {
          onProgress(step);
          seen.push(store.getState().progress);
        }
        return { success: true, updateAvailable: true, version: '0.2.0' };
      },
    });
    await store.getState().checkPolicy();
    store.setState({ message: 'old', progress: steps[0] });
    await store.getState().install();
    expect(seen).toEqual(steps);
    expect(store.getState()).toMatchObject({ installing: true, message: 'Velmora 0.2.0 was installed. Relaunching…' });
  });

  it('a failure says so and lets the user try again', async () => {
    const { store } = makeStore({
      install: async () => ({ success: false, updateAvailable: false, message: 'The update signature does not match the downloaded file.' }),
    });
    await store.getState().checkPolicy();
    await store.getState().install();
    expect(store.getState()).toMatchObject({
      installing: false,
      message: 'Automatic update failed: The update signature does not match the downloaded file.',
    });
  });

  it('when the updater finds nothing it checks the policy again at once', async () => {
    const answers = [policy('mandatory'), policy('not-required')];
    const { store, deps } = makeStore({
      evaluate: vi.fn(async () => answers.shift()!),
      install: async () => ({ success: true, updateAvailable: false }),
    });
    await store.getState().checkPolicy();
    await store.getState().install();
    expect(deps.evaluate).toHaveBeenCalledTimes(2);
    expect(store.getState()).toMatchObject({ installing: false, message: alreadyCurrentMessage, policy: { status: 'not-required' } });
  });
});

describe('manual download', () => {
  it.each([
    ['no address', undefined, undefined, 'No manual download destination was supplied for this required release.'],
    ['a blank address', '   ', undefined, 'No manual download destination was supplied for this required release.'],
    ['an ftp address', 'ftp://downloads.velmora.app/v.tar', undefined, 'Could not open the manual update destination: The release destination uses an unsupported protocol.'],
    ['a relative address', '/downloads/v.tar', undefined, 'Could not open the manual update destination: The release destination uses an unsupported protocol.'],
    ['an https address', ' https://velmora.app/download ', 'https://velmora.app/download', manualDownloadOpenedMessage],
    ['an http address', 'http://velmora.app/download', 'http://velmora.app/download', manualDownloadOpenedMessage],
  ])('%s', async (_name, url, opened, message) => {
    const { store, deps } = makeStore({ evaluate: async () => policy('mandatory', url) });
    await store.getState().checkPolicy();
    await store.getState().openManualDownload();
    expect(store.getState().message).toBe(message);
    if (opened) expect(deps.openUrl).toHaveBeenCalledWith(opened);
    else expect(deps.openUrl).not.toHaveBeenCalled();
  });

  it.each([
    [new Error('No browser'), 'Could not open the manual update destination: No browser'],
    [new Error(''), 'Could not open the manual update destination.'],
  ])('a failing opener (%o) is reported', async (error, message) => {
    const { store } = makeStore({ evaluate: async () => policy('mandatory', 'https://velmora.app/d'), openUrl: () => Promise.reject(error) });
    await store.getState().checkPolicy();
    await store.getState().openManualDownload();
    expect(store.getState().message).toBe(message);
    expect(console.error).toHaveBeenCalledWith('[Velmora Mandatory Update] Could not open manual update destination.', error);
  });
});
