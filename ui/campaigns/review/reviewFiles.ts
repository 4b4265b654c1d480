// Hands generated text to the web view as a file download, or to the system clipboard.

import { downloadFile } from '../../platform/download';

export function downloadText(fileName: string, text: string, type: string): void {
  downloadFile(text, fileName, type);
}

export async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error('The clipboard is not available.');
  await navigator.clipboard.writeText(text);
}
