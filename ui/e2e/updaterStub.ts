// Adds the native updater to the shell stand-in of nativeStub.ts: the two updater operations answer
// {job} and then report through "velmora-shell-event" events, as the desktop shell does. It also
// lets a test queue the release service's answers one by one. Install it after installNativeStub.
import type { Page } from '@playwright/test';

export interface UpdaterStubOptions {
  // What updater_check finds; null when nothing newer is published.
  update?: { version: string } | null;
  // The download of updater_download_and_install.
  contentLength?: number | null;
  chunks?: number[];
  // After this many chunks the download waits for releaseDownload().
  holdAfterChunks?: number;
  // The installation fails with this text after the download.
  failure?: string;
  // Answers of release_get_json, in order; after them the stand-in's own answer.
  releaseReplies?: { status: number; body: string }[];
}

declare global {
  interface Window {
    __velmoraReleaseDownload?: () => void;
  }
}

export async function installUpdaterStub(page: Page, options: UpdaterStubOptions = {}): Promise<void> {
  const plan = {
    update: { version: '0.2.0' },
    contentLength: 1000,
    chunks: [250, 750],
    holdAfterChunks: -1,
    failure: '',
    releaseReplies: [] as { status: number; body: string }[],
    ...options,
  };
  await page.addInitScript((stub) => {
    const handlers = window.webkit?.messageHandlers;
    const shell = handlers?.velmoraShell;
    const commands = handlers?.velmora;
    if (!handlers || !shell || !commands) throw new Error('installNativeStub must come first');
    const calls = window.__velmoraCalls ?? [];
    const replies = [...stub.releaseReplies];
    let jobs = 0;

    const originalCommand = commands.postMessage.bind(commands);
    commands.postMessage = async (message: unknown) => {
      const typed = message as { cmd?: string };
      if (typed.cmd === 'release_get_json' && replies.length > 0) {
        calls.push({ handler: 'velmora', message: typed as never });
        return replies.shift();
      }
      return originalCommand(message);
    };

    const originalShell = shell.postMessage.bind(shell);
    shell.postMessage = async (message: unknown) => {
      const typed = message as { op?: string };
      if (typed.op !== 'updater_check' && typed.op !== 'updater_download_and_install') return originalShell(message);
      calls.push({ handler: 'velmoraShell', message: typed as never });
      const job = `updater-${++jobs}`;
      const emit = (detail: Record<string, unknown>) =>
        window.dispatchEvent(new CustomEvent('velmora-shell-event', { detail: { channel: 'updater', job, ...detail } }));
      if (typed.op === 'updater_check') {
        const value = stub.update ? { ...stub.update, currentVersion: '0.1.4', date: null, body: null } : null;
        setTimeout(() => emit({ type: 'result', value }), 20);
      } else {
        setTimeout(async () => {
          emit({ type: 'progress', event: 'Started', contentLength: stub.contentLength });
          for (const [index, chunk] of stub.chunks.entries()) {
            if (index === stub.holdAfterChunks) await new Promise<void>((resolve) => (window.__velmoraReleaseDownload = resolve));
            emit({ type: 'progress', event: 'Progress', chunkLength: chunk });
          }
          emit({ type: 'progress', event: 'Finished' });
          if (stub.failure) emit({ type: 'error', message: stub.failure });
          else emit({ type: 'result', value: { version: stub.update?.version ?? '' } });
        }, 20);
      }
      return { job };
    };
  }, plan);
}

export async function releaseDownload(page: Page): Promise<void> {
  await page.waitForFunction(() => typeof window.__velmoraReleaseDownload === 'function');
  await page.evaluate(() => window.__velmoraReleaseDownload?.());
}

export function mandatoryRelease(extra: Record<string, unknown> = {}): { status: number; body: string } {
  return {
    status: 200,
    body: JSON.stringify({
      success: true,
      release: {
        version: '0.2.0',
        mandatory: true,
        release_notes: 'Signed installer\nFaster sends',
        download_url: 'https://velmora.app/download',
        ...extra,
      },
    }),
  };
}

export const releaseNotFound = {
  status: 404,
  body: JSON.stringify({ success: false, code: 'RELEASE_NOT_FOUND', message: 'No release is published.' }),
};
