// Hands generated content to the web view as a file download under a proposed name: the content
// becomes a typed object, a hidden link to it is followed, and the object's address is released
// afterwards (the desktop shell decides where the download lands).

export const DOWNLOAD_RELEASE_MS = 1000;

// The time in a download's file name: UTC, year to seconds, with ":" and "." as "-".
export function fileTimeStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
}

export function downloadFile(content: Blob | BlobPart, fileName: string, type: string, releaseAfterMs = DOWNLOAD_RELEASE_MS): void {
  const blob = content instanceof Blob ? content : new Blob([content], { type });
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.append(link);
    try {
      link.click();
    } finally {
      link.remove();
    }
  } finally {
    if (releaseAfterMs <= 0) URL.revokeObjectURL(url);
    else window.setTimeout(() => URL.revokeObjectURL(url), releaseAfterMs);
  }
}
