// A generated text file and its download, as the delivery report and the analytics panel make them.

import { downloadFile } from '../../platform/download';

export interface DownloadFile {
  fileName: string;
  mimeType: string;
  text: string;
}

export function downloadTextFile(file: DownloadFile, releaseAfterMs: number): void {
  downloadFile(file.text, file.fileName, file.mimeType, releaseAfterMs);
}
