// Hands a generated file to the web view as a download: the text becomes a typed object, a
// temporary link to it is followed, and the object's address is released afterwards (the desktop
// shell decides where the download lands).

export interface DownloadFile {
  fileName: string;
  mimeType: string;
  text: string;
}

export function downloadTextFile(file: DownloadFile, releaseAfterMs: number): void {
  const url = URL.createObjectURL(new Blob([file.text], { type: file.mimeType }));
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = file.fileName;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    if (releaseAfterMs <= 0) URL.revokeObjectURL(url);
    else window.setTimeout(() => URL.revokeObjectURL(url), releaseAfterMs);
  }
}

// The current UTC time in ISO-8601 with ":" and "." replaced by "-", year to seconds.
export function fileStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
}
