// Texts and results of the import/export dialog, apart from its view.

import { formatStudioFileSize, type StudioExportResult } from '../render/files';

export type StudioExportKind = 'html' | 'pdf' | 'text' | 'zip' | 'json';

export const STUDIO_EXPORT_CARDS: readonly { kind: StudioExportKind; title: string; description: string; success: string }[] = [
  { kind: 'html', title: 'Export Email HTML', description: 'Email-safe HTML with responsive column stacking.', success: 'Email HTML downloaded' },
  { kind: 'pdf', title: 'Export PDF', description: 'A paginated visual proof for review and approval.', success: 'PDF downloaded' },
  { kind: 'text', title: 'Export Plain Text', description: 'A readable fallback for multipart email delivery.', success: 'Plain text downloaded' },
  { kind: 'zip', title: 'Export ZIP Package', description: 'HTML, text, editable JSON, validation report, and embedded assets.', success: 'Email package downloaded' },
  { kind: 'json', title: 'Export Studio JSON', description: 'The complete editable Velmora Studio document.', success: 'Studio JSON downloaded' },
];

export const STUDIO_EXPORT_FAILED = 'The export could not be completed.';

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export function exportSuccessMessage(result: StudioExportResult): string {
  const base = `${result.fileName} • ${formatStudioFileSize(result.size)}`;
  return result.pages === undefined ? base : `${base} • ${plural(result.pages, 'page')}`;
}

export function readinessCounts(errors: number, warnings: number): string {
  return `${plural(errors, 'error')} · ${plural(warnings, 'warning')}`;
}
