import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useEffect } from 'react';
import { MandatoryUpdateGate } from './MandatoryUpdateGate';
import { shellEventName } from './updaterBridge';

type ReleaseReply = { status: number; body: string } | Error | Promise<{ status: number; body: string }>;

interface Native {
  releaseUrls: string[];
  shellOps: string[];
  opened: string[];
  releaseReplies: ReleaseReply[];
  // Plays the download of updater_download_and_install; the default installs 0.2.0 at once.
  download: (emit: (detail: Record<string, unknown>) => void) => Promise<void>;
}

let native: Native;
let mounts = 0;

function mandatoryReply(extra: Record<string, unknown> = {}) {
  return {
    status: 200,
    body: JSON.stringify({
      success: true,
      release: { version: '0.2.0', mandatory: true, release_notes: 'Line one\nLine two', download_url: 'https://velmora.app/download', ...extra },
    }),
  };
}

const notFound = { status: 404, body: JSON.stringify({ success: false, code: 'RELEASE_NOT_FOUND', message: 'None yet.' }) };

function installNative(version: () => Promise<unknown> = async () => '0.1.4') {
  native = { releaseUrls: [], shellOps: [], opened: [], releaseReplies: [], download: async () => {} };
  let jobs = 0;
  window.webkit = {
    messageHandlers: {
      velmora: {
        postMessage: async (message: unknown) => {
          const { args } = message as { args: { request: { url: string } } };
          native.releaseUrls.push(args.request.url);
          const reply = native.releaseReplies.shift() ?? notFound;
          if (reply instanceof Error) throw reply;
          return reply;
        },
      },
      velmoraShell: {
        postMessage: async (message: unknown) => {
          const { op, args } = message as { op: string; args: { url?: string } };
          native.shellOps.push(op);
          if (op === 'app_version') return version();
          if (op === 'platform_info') return { os: 'linux', arch: 'x86_64' };
          if (op === 'open_url') {
            native.opened.push(args.url ?? '');
            return null;
          }
          if (op === 'relaunch') return null;
          const job = `updater-${++jobs}`;
          const emit = (detail: Record<string, unknown>) =>
            window.dispatchEvent(new CustomEvent(shellEventName, { detail: { channel: 'updater', job, ...detail } }));
          if (op === 'updater_check') {
            setTimeout(() => emit({ type: 'result', value: { version: '0.2.0', currentVersion: '0.1.4', date: null, body: null } }), 0);
          } else if (op === 'updater_download_and_install') {
            setTimeout(() => {
              native.download(emit).then(
                () => emit({ type: 'result', value: { version: '0.2.0' } }),
                (error: Error) => emit({ type: 'error', message: error.message }),
              );
            }, 0);
          } else {
            throw new Error(`Unknown shell operation ${op}`);
          }
          return { job };
        },
      },
    },
  };
}

function Probe() {
  useEffect(() => {
    mounts += 1;
  }, []);
  return <p>Workspace content</p>;
}

async function settle() {
  await act(async () => {
    for (let round = 0; round < 10; round += 1) await Promise.resolve();
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function mountGate() {
  const view = render(
    <MandatoryUpdateGate>
      <Probe />
    </MandatoryUpdateGate>,
  );
  await settle();
  return view;
}

// Lets the updater's jobs run: each answers through timers and promises.
async function runJobs() {
  for (let round = 0; round < 6; round += 1) {
    await advance(1);
    await settle();
  }
}

function dialog() {
  return screen.queryByRole('alertdialog');
}

const hour = 3_600_000;

beforeEach(() => {
  vi.useFakeTimers();
  mounts = 0;
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  installNative();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.webkit;
});

describe('policy schedule', () => {
  it('asks the stable channel 1.2 s after start and then every hour', async () => {
    await mountGate();
    await advance(1_199);
    expect(native.releaseUrls).toEqual([]);
    await advance(1);
    expect(native.releaseUrls).toHaveLength(1);
    expect(native.releaseUrls[0]).toMatch(/\/api\/releases\/latest\?product=velmora_desktop&channel=stable&platform=linux&arch=x86_64$/);
    await advance(hour - 1_200);
    expect(native.releaseUrls).toHaveLength(2);
    await advance(hour);
    expect(native.releaseUrls).toHaveLength(3);
    expect(dialog()).toBeNull();
    expect(screen.getByText('Workspace content')).toBeTruthy();
  });

  it('under StrictMode still asks once at 1.2 s', async () => {
    render(
      <StrictMode>
        <MandatoryUpdateGate>
          <Probe />
        </MandatoryUpdateGate>
      </StrictMode>,
    );
    await settle();
    await advance(1_200);
    expect(native.releaseUrls).toHaveLength(1);
  });

  it('without the version nothing is asked', async () => {
    installNative(() => Promise.reject(new Error('no version')));
    await mountGate();
    await advance(2 * hour);
    expect(native.releaseUrls).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('[Velmora Mandatory Update] Could not read application version.', expect.any(Error));
  });

  it('an answer that arrives after the gate is gone is dropped', async () => {
    let answer!: (reply: { status: number; body: string }) => void;
    native.releaseReplies.push(new Promise((resolve) => (answer = resolve)));
    const view = await mountGate();
    await advance(1_200);
    view.unmount();
    answer(mandatoryReply());
    await settle();
    expect(console.info).toHaveBeenCalledWith('[Velmora Mandatory Update] Ignoring stale policy response.', { request: 1, current: 2 });
  });
});

describe('blocking', () => {
  it('shows the dialog instead of the content while a newer release is mandatory, and a failed check lifts it', async () => {
    native.releaseReplies.push(mandatoryReply(), new Error('Could not reach the release service: offline'));
    await mountGate();
    expect(mounts).toBe(1);
    await advance(1_200);
    await settle();

    const gate = dialog()!;
    expect(gate).toBeTruthy();
    expect(gate.getAttribute('aria-modal')).toBe('true');
    expect(screen.queryByText('Workspace content')).toBeNull();
    expect(gate.textContent).toContain('Required Velmora update');
    expect(screen.getByRole('heading', { name: 'Update required to continue' })).toBeTruthy();
    expect(gate.getAttribute('aria-labelledby')).toBe(screen.getByRole('heading', { name: 'Update required to continue' }).id);
    expect(gate.textContent).toContain('Velmora 0.2.0 is required for this installation. Update the application before returning to your workspace.');
    expect(gate.querySelector('.mandatory-update-facts')?.textContent).toBe('Installed version0.1.4Required release0.2.0');
    expect(gate.querySelector('.mandatory-update-notes p')?.textContent).toBe('Line one\nLine two');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Update Velmora now' }));
    expect(gate.textContent).toContain('The automatic installer uses the Velmora native updater and verifies the signed update before installation.');

    await advance(hour - 1_200);
    await settle();
    expect(dialog()).toBeNull();
    expect(screen.getByText('Workspace content')).toBeTruthy();
    expect(mounts).toBe(2);
    expect(console.warn).toHaveBeenCalledWith('[Velmora Mandatory Update] Release policy check failed.', expect.objectContaining({ code: 'RELEASE_NETWORK_ERROR' }));
  });

  it('a release without notes or download address shows neither', async () => {
    native.releaseReplies.push({
      status: 200,
      body: JSON.stringify({ success: true, release: { version: '0.3.0', mandatory: false, minimum_supported_version: '0.1.5' } }),
    });
    await mountGate();
    await advance(1_200);
    await settle();
    expect(dialog()).toBeTruthy();
    expect(screen.queryByText('What’s included')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Manual download' })).toBeNull();
  });

  it('"Check again" asks at once and shows "Checking…" meanwhile', async () => {
    let answer!: (reply: { status: number; body: string }) => void;
    native.releaseReplies.push(mandatoryReply(), new Promise((resolve) => (answer = resolve)));
    await mountGate();
    await advance(1_200);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Check again' }));
    await settle();
    const checking = screen.getByRole('button', { name: 'Checking…' }) as HTMLButtonElement;
    expect(checking.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Update Velmora now' }) as HTMLButtonElement).disabled).toBe(true);
    answer(notFound);
    await settle();
    expect(dialog()).toBeNull();
    expect(native.releaseUrls).toHaveLength(2);
  });
});

describe('installing the required release', () => {
  async function blockedGate() {
    native.releaseReplies.push(mandatoryReply());
    await mountGate();
    await advance(1_200);
    await settle();
    expect(dialog()).toBeTruthy();
  }

  it('shows the download with its percentage and relaunches after installing', async () => {
    let finish!: () => void;
    native.download = async (emit) => {
      emit({ type: 'progress', event: 'Started', contentLength: 1000 });
      emit({ type: 'progress', event: 'Progress', chunkLength: 250 });
      await new Promise<void>((resolve) => (finish = resolve));
      emit({ type: 'progress', event: 'Progress', chunkLength: 750 });
      emit({ type: 'progress', event: 'Finished' });
    };
    await blockedGate();
    fireEvent.click(screen.getByRole('button', { name: 'Update Velmora now' }));
    await runJobs();
    expect(screen.getByRole('status').textContent).toContain('Downloading Velmora 0.2.0…');
    expect(screen.getByText('25% downloaded')).toBeTruthy();
    expect((dialog()!.querySelector('.mandatory-update-bar > span') as HTMLElement).style.width).toBe('25%');
    const busy = screen.getByRole('button', { name: 'Installing required update…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Manual download' }) as HTMLButtonElement).disabled).toBe(true);

    finish();
    await runJobs();
    expect(native.shellOps).toContain('relaunch');
    expect(screen.getByRole('status').textContent).toContain('Velmora 0.2.0 was installed. Relaunching…');
    expect(screen.getByRole('alert').textContent).toBe('Velmora 0.2.0 was installed. Relaunching…');
    expect(screen.getByRole('button', { name: 'Installing required update…' })).toBeTruthy();
  });

  it('a refused signature shows the error and lets the user retry', async () => {
    native.download = async (emit) => {
      emit({ type: 'progress', event: 'Started', contentLength: null });
      emit({ type: 'progress', event: 'Finished' });
      throw new Error('The update signature does not match the downloaded file.');
    };
    await blockedGate();
    fireEvent.click(screen.getByRole('button', { name: 'Update Velmora now' }));
    await runJobs();
    const progress = screen.getByRole('status');
    expect(progress.className).toContain('mandatory-update-progress--error');
    expect(progress.textContent).toBe('The update signature does not match the downloaded file.');
    expect(screen.getByRole('alert').textContent).toBe('Automatic update failed: The update signature does not match the downloaded file.');
    expect((screen.getByRole('button', { name: 'Update Velmora now' }) as HTMLButtonElement).disabled).toBe(false);
    expect(native.shellOps).not.toContain('relaunch');
  });

  it('"Manual download" opens the release address', async () => {
    await blockedGate();
    fireEvent.click(screen.getByRole('button', { name: 'Manual download' }));
    await settle();
    expect(native.opened).toEqual(['https://velmora.app/download']);
    expect(screen.getByRole('alert').textContent).toBe(
      'The manual update destination was opened. Install the required release, then restart Velmora.',
    );
  });
});
