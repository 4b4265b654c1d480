import type { Page } from '@playwright/test';

// What the desktop shell tells the page when a download ends: saved under its final name in a
// folder, or not saved and why. Page tests run without the shell, so they say it in its place.
export async function shellDownloadEnd(
  page: Page,
  end: { type: 'finished'; fileName: string; folder?: string } | { type: 'failed'; fileName: string; folder?: string; message: string },
): Promise<void> {
  const folder = end.folder ?? '/home/ann/Downloads';
  await page.evaluate((detail) => window.dispatchEvent(new CustomEvent('velmora-shell-event', { detail })), {
    channel: 'downloads',
    ...end,
    folder,
    ...(end.type === 'finished' ? { path: `${folder}/${end.fileName}` } : {}),
  });
}
