// The native updater's shell operations. Each answers at once with {job}; the job then reports
// through "velmora-shell-event" events on the window (progress of a download, then exactly one
// result or error), which this module turns back into one promise per call.
import { shellCall } from '../platform/bridge';
import { shellEventName } from '../platform/shell';
import { isPlainObject } from '../kit';

export { shellEventName };

// The download's events as the updater reports them.
export type NativeDownloadEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

// An update the native updater found at its endpoint.
export interface NativeUpdate {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

interface JobEvent {
  job: string;
  type: 'progress' | 'result' | 'error';
  detail: Record<string, unknown>;
}

function readJobEvent(value: unknown): JobEvent | null {
  if (!isPlainObject(value) || value.channel !== 'updater' || typeof value.job !== 'string') return null;
  if (value.type !== 'progress' && value.type !== 'result' && value.type !== 'error') return null;
  return { job: value.job, type: value.type, detail: value };
}

function readDownloadEvent(detail: Record<string, unknown>): NativeDownloadEvent | null {
  switch (detail.event) {
    case 'Started':
      return { event: 'Started', contentLength: typeof detail.contentLength === 'number' ? detail.contentLength : null };
    case 'Progress':
      return typeof detail.chunkLength === 'number' && detail.chunkLength >= 0
        ? { event: 'Progress', chunkLength: detail.chunkLength }
        : null;
    case 'Finished':
      return { event: 'Finished' };
    default:
      return null;
  }
}

// Starts op and settles with its job's result. The listener is in place before the operation is
// called, so no event of the job can slip past; events of other jobs are ignored.
export async function runUpdaterJob(op: string, onProgress?: (event: NativeDownloadEvent) => void): Promise<unknown> {
  let job: string | null = null;
  const early: JobEvent[] = [];
  let settle: { resolve: (value: unknown) => void; reject: (error: Error) => void } | null = null;
  const outcome = new Promise<unknown>((resolve, reject) => {
    settle = { resolve, reject };
  });

  const handle = (event: JobEvent) => {
    if (event.type === 'progress') {
      const download = readDownloadEvent(event.detail);
      if (download && onProgress) onProgress(download);
    } else if (event.type === 'result') {
      settle?.resolve(event.detail.value ?? null);
    } else {
      const message = typeof event.detail.message === 'string' ? event.detail.message : '';
      settle?.reject(new Error(message));
    }
  };
  const listener = (raw: Event) => {
    const event = readJobEvent((raw as CustomEvent<unknown>).detail);
    if (!event) return;
    if (job === null) early.push(event);
    else if (event.job === job) handle(event);
  };

  window.addEventListener(shellEventName, listener);
  try {
    const answer = await shellCall<unknown>(op);
    if (!isPlainObject(answer) || typeof answer.job !== 'string') throw new Error(`Shell operation ${op} did not start a job.`);
    job = answer.job;
    for (const event of early.splice(0)) if (event.job === job) handle(event);
    return await outcome;
  } finally {
    window.removeEventListener(shellEventName, listener);
  }
}

// Asks the updater's endpoint; null when nothing newer is published.
export async function checkNativeUpdate(): Promise<NativeUpdate | null> {
  const value = await runUpdaterJob('updater_check');
  if (value === null) return null;
  if (!isPlainObject(value) || typeof value.version !== 'string') throw new Error('The native updater gave an unreadable answer.');
  return {
    version: value.version,
    currentVersion: typeof value.currentVersion === 'string' ? value.currentVersion : '',
    date: typeof value.date === 'string' ? value.date : null,
    body: typeof value.body === 'string' ? value.body : null,
  };
}

// Downloads, verifies and installs the update the last check found; rejects with the updater's text.
export async function downloadAndInstallNativeUpdate(onEvent: (event: NativeDownloadEvent) => void): Promise<void> {
  await runUpdaterJob('updater_download_and_install', onEvent);
}
