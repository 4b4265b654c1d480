// What the desktop shell reports when a download ends: the file's final name (a name already in
// use gets " (1)" and so on) and the folder it went to, or why it could not be saved.
import { shellEventName } from './updaterBridge';

export type DownloadOutcome =
  | { type: 'finished'; fileName: string; folder: string }
  | { type: 'failed'; fileName: string; folder: string; message: string };

export function readDownloadOutcome(detail: unknown): DownloadOutcome | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const value = detail as Record<string, unknown>;
  if (value.channel !== 'downloads' || typeof value.fileName !== 'string' || typeof value.folder !== 'string') return null;
  if (value.type === 'finished') return { type: 'finished', fileName: value.fileName, folder: value.folder };
  if (value.type === 'failed')
    return { type: 'failed', fileName: value.fileName, folder: value.folder, message: typeof value.message === 'string' ? value.message : '' };
  return null;
}

export function downloadNoticeText(outcome: DownloadOutcome): { tone: 'success' | 'error'; title: string; message: string } {
  if (outcome.type === 'finished') return { tone: 'success', title: `Saved ${outcome.fileName}`, message: `In ${outcome.folder}` };
  const reason = outcome.message.trim() === '' ? '' : `: ${outcome.message.trim()}`;
  return { tone: 'error', title: `Could not save ${outcome.fileName}`, message: `The download to ${outcome.folder} failed${reason}` };
}

// Calls onOutcome for every download the shell reports; returns the unsubscribe function.
export function subscribeToDownloads(onOutcome: (outcome: DownloadOutcome) => void): () => void {
  const listener = (event: Event) => {
    const outcome = readDownloadOutcome((event as CustomEvent).detail);
    if (outcome) onOutcome(outcome);
  };
  window.addEventListener(shellEventName, listener);
  return () => window.removeEventListener(shellEventName, listener);
}
