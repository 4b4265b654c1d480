// A generated text file and its download, as the delivery report and the analytics panel make them.

import { downloadFile, type DownloadEnd } from './download';

export interface DownloadFile {
  fileName: string;
  mimeType: string;
  text: string;
}

// With onEnd, the shell's report of where the file went (or why it was not saved) goes there;
// the returned function stops waiting for it.
export function downloadTextFile(file: DownloadFile, releaseAfterMs: number, onEnd?: (end: DownloadEnd) => void): () => void {
  return downloadFile(file.text, file.fileName, file.mimeType, releaseAfterMs, onEnd);
}
