// Hands a report to the web view as a download; the temporary address is released 1,000 ms after
// the link is followed.

export const REPORT_URL_RELEASE_MS = 1000;

export function downloadReport(content: string, name: string, type: string): void {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), REPORT_URL_RELEASE_MS);
}
