// A delivery report's downloads and the time stamp in their file names.

import { downloadFile } from '../../platform/download';

export interface DownloadFile {
  fileName: string;
  mimeType: string;
  text: string;
}

export function downloadTextFile(file: DownloadFile, releaseAfterMs: number): void {
  downloadFile(file.text, file.fileName, file.mimeType, releaseAfterMs);
}

// The current UTC time in ISO-8601 with ":" and "." replaced by "-", year to seconds.
export function fileStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
}
