// The notice each download outcome shows.

import { notSavedText, type DownloadEnd } from '../../platform/download';
import type { ExportNoticeValue } from './ExportNotice';

export type ExportKind = 'csv' | 'json';

const NAMES: Record<ExportKind, string> = { csv: 'CSV', json: 'JSON' };

const WRITTEN: Record<ExportKind, string> = {
  csv: 'The recipient-level delivery report was saved to your Downloads folder.',
  json: 'The complete structured delivery report was saved to your Downloads folder.',
};

const FALLBACK: Record<ExportKind, string> = {
  csv: 'Velmora could not create the CSV report.',
  json: 'Velmora could not create the JSON report.',
};

export function missingReportNotice(kind: ExportKind): ExportNoticeValue {
  return { tone: 'error', title: `${NAMES[kind]} export failed`, message: 'No delivery report is currently available to download.' };
}

export function writtenNotice(kind: ExportKind): ExportNoticeValue {
  return { tone: 'success', title: `${NAMES[kind]} downloaded`, message: WRITTEN[kind] };
}

export function failedNotice(kind: ExportKind, error: unknown): ExportNoticeValue {
  const message = error instanceof Error && error.message.trim() !== '' ? error.message : FALLBACK[kind];
  return { tone: 'error', title: `${NAMES[kind]} export failed`, message };
}

// The notice of a download's end as the shell reports it: saved, or why it was not.
export function downloadEndNotice(kind: ExportKind, end: DownloadEnd): ExportNoticeValue {
  if (end.type === 'finished') return writtenNotice(kind);
  return failedNotice(kind, new Error(notSavedText(end)));
}
