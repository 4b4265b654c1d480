// Hands generated content to the web view as a file download under a proposed name: the content
// becomes a typed object, a hidden link to it is followed, and the object's address is released
// afterwards (the desktop shell decides where the download lands).

export const DOWNLOAD_RELEASE_MS = 1000;

// The time in a download's file name: UTC, year to seconds, with ":" and "." as "-".
export function fileTimeStamp(now: Date): string {
  return now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
}

// A name as a lower-case file-name part: it is trimmed; everything but ASCII letters, digits, "_",
// "-" and blanks is removed; each run of blanks becomes one "-" and each run of "-" one "-".
// `trimAfterRemoving` trims once more after the removal, so that a blank left at either end by a
// removed character (as in "é abc") does not become a "-". Empty when nothing is left.
export function fileNameSlug(name: string, { trimAfterRemoving = false }: { trimAfterRemoving?: boolean } = {}): string {
  let kept = name.trim().replace(/[^A-Za-z0-9_\s-]/g, '');
  if (trimAfterRemoving) kept = kept.trim();
  return kept.replace(/\s+/g, '-').replace(/-+/g, '-').toLowerCase();
}

// A name as a file-name part of ASCII letters and digits: it is trimmed, every run of other
// characters becomes one "-", and a "-" at either end is dropped. The letter case is kept; empty
// when nothing is left.
export function dashedFileName(name: string): string {
  return name
    .trim()
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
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
