// Sample values of the variables for Preview mode, and their substitution into a document copy.

import { readPlainJson, STUDIO_KEYS, writeStoredJson } from '../persistence/storage';
import { deepCopy } from './ids';
import type { StudioBlock, StudioDocument, StudioPreviewData } from './types';
import { isPlainObject, isUnsubscribeTagName } from '../../kit';

export const STUDIO_PREVIEW_SAMPLES: Readonly<StudioPreviewData> = {
  first_name: 'Alex',
  last_name: 'Morgan',
  email: 'alex.morgan@example.com',
  company: 'Acme Inc.',
  job_title: 'Marketing Director',
  city: 'New York',
  unsubscribe_url: '#unsubscribe',
};

export const STUDIO_PREVIEW_LABELS: Readonly<Record<string, string>> = {
  first_name: 'First name',
  last_name: 'Last name',
  email: 'Email',
  company: 'Company',
  job_title: 'Job title',
  city: 'City',
  unsubscribe_url: 'Unsubscribe URL',
};

export function readStudioPreviewData(): StudioPreviewData {
  const stored = readPlainJson<unknown>(STUDIO_KEYS.previewData, null, isPlainObject);
  if (!isPlainObject(stored)) return { ...STUDIO_PREVIEW_SAMPLES };
  const merged: StudioPreviewData = { ...STUDIO_PREVIEW_SAMPLES };
  for (const [key, value] of Object.entries(stored)) {
    if (typeof value === 'string') merged[key] = value;
    else if (typeof value === 'number' || typeof value === 'boolean') merged[key] = String(value);
  }
  return merged;
}

// Write failures are ignored: the caller keeps the values in memory.
export function writeStudioPreviewData(data: StudioPreviewData): void {
  writeStoredJson(STUDIO_KEYS.previewData, data);
}

const TOKEN = /\{\{\s*([A-Za-z0-9_]+)\s*\}\}/g;

// The unsubscribe link answers to the templates' spelling {{unsubscribeUrl}} too.
export function substitutePreviewTokens(text: string, data: StudioPreviewData): string {
  return text.replace(TOKEN, (_match, token: string) => {
    const name = isUnsubscribeTagName(token) ? 'unsubscribe_url' : token;
    return Object.prototype.hasOwnProperty.call(data, name) ? data[name] : '';
  });
}

// A copy of the document for Preview mode only; exports and checks use the document as written.
export function applyPreviewData(document: StudioDocument, data: StudioPreviewData): StudioDocument {
  const copy = deepCopy(document);
  copy.settings.subject = substitutePreviewTokens(copy.settings.subject ?? '', data);
  copy.settings.preheader = substitutePreviewTokens(copy.settings.preheader ?? '', data);
  const visit = (block: StudioBlock): void => {
    if (typeof block.content === 'string') block.content = substitutePreviewTokens(block.content, data);
    if (typeof block.href === 'string') block.href = substitutePreviewTokens(block.href, data);
    if (typeof block.src === 'string') block.src = substitutePreviewTokens(block.src, data);
    if (typeof block.alt === 'string') block.alt = substitutePreviewTokens(block.alt, data);
    (block.children ?? []).forEach(visit);
  };
  copy.blocks.forEach(visit);
  return copy;
}
