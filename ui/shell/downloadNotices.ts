// What the desktop shell reports when a download ends: the file's final name (a name already in
// use gets " (1)" and so on) and the folder it went to, or why it could not be saved. A download
// whose view waits for its end is the view's to tell; every other one is told here.
import { readDownloadEnd, subscribeToDownloadEnds, type DownloadEnd } from '../platform/download';

export type DownloadOutcome = DownloadEnd;

export const readDownloadOutcome = readDownloadEnd;

export function downloadNoticeText(outcome: DownloadOutcome): { tone: 'success' | 'error'; title: string; message: string } {
  if (outcome.type === 'finished') return { tone: 'success', title: `Saved ${outcome.fileName}`, message: `In ${outcome.folder}` };
  const reason = outcome.message.trim() === '' ? '' : `: ${outcome.message.trim()}`;
  return { tone: 'error', title: `Could not save ${outcome.fileName}`, message: `The download to ${outcome.folder} failed${reason}` };
}

// Calls onOutcome for every download the shell reports that no view waits for; returns the
// unsubscribe function.
export function subscribeToDownloads(onOutcome: (outcome: DownloadOutcome) => void): () => void {
  return subscribeToDownloadEnds(onOutcome);
}
