// Personalization variables: seven built-in ones and the user's custom list in local storage.

import { readPlainJson, STUDIO_KEYS, writeStoredJson } from '../persistence/storage';
import type { StudioBlock, StudioVariable } from './types';

export const UNSUBSCRIBE_TOKEN = '{{unsubscribe_url}}';

export const systemStudioVariables: readonly StudioVariable[] = [
  { id: 'first-name', label: 'First Name', token: '{{first_name}}', fallback: 'there', system: true },
  { id: 'last-name', label: 'Last Name', token: '{{last_name}}', fallback: '', system: true },
  { id: 'email', label: 'Email', token: '{{email}}', fallback: '', system: true },
  { id: 'company', label: 'Company', token: '{{company}}', fallback: 'your company', system: true },
  { id: 'job-title', label: 'Job Title', token: '{{job_title}}', fallback: '', system: true },
  { id: 'city', label: 'City', token: '{{city}}', fallback: '', system: true },
  { id: 'unsubscribe', label: 'Unsubscribe URL', token: UNSUBSCRIBE_TOKEN, fallback: '#', system: true },
];

// "Account Manager" -> "{{account_manager}}"; a name without letters or digits -> "{{custom_field}}".
export function customVariableToken(fieldName: string): string {
  const name = fieldName
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
  return `{{${name || 'custom_field'}}}`;
}

export function createCustomVariable(fieldName: string, fallback = ''): StudioVariable {
  return {
    id: `custom-${Date.now()}`,
    label: fieldName.trim(),
    token: customVariableToken(fieldName),
    fallback: fallback.trim(),
  };
}

export function readCustomVariables(): StudioVariable[] {
  const stored = readPlainJson<unknown>(STUDIO_KEYS.customVariables, [], (value) => Array.isArray(value));
  if (!Array.isArray(stored)) return [];
  // Entries that are not variables are left out rather than breaking the dialog.
  return stored.filter(
    (entry): entry is StudioVariable =>
      typeof entry === 'object' && entry !== null && typeof entry.id === 'string' && typeof entry.label === 'string' && typeof entry.token === 'string',
  ).map((entry) => ({ ...entry, fallback: typeof entry.fallback === 'string' ? entry.fallback : '' }));
}

export function studioVariableCatalogue(custom: readonly StudioVariable[] = readCustomVariables()): StudioVariable[] {
  return [...systemStudioVariables, ...custom];
}

// Both operations hand back the new custom list; a refused write leaves the stored list as it
// was while the caller keeps showing the new one.
export function addCustomVariable(current: readonly StudioVariable[], fieldName: string, fallback = ''): StudioVariable[] {
  const next = [...current, createCustomVariable(fieldName, fallback)];
  writeStoredJson(STUDIO_KEYS.customVariables, next);
  return next;
}

export function deleteCustomVariable(current: readonly StudioVariable[], id: string): StudioVariable[] {
  const next = current.filter((variable) => variable.id !== id);
  writeStoredJson(STUDIO_KEYS.customVariables, next);
  return next;
}

const VARIABLE_TARGETS = new Set(['heading', 'text', 'button', 'social', 'footer']);

// The content a block gets when a variable is inserted into it, or null when the block takes none.
export function contentWithVariable(block: Pick<StudioBlock, 'type' | 'content'> | null | undefined, token: string): string | null {
  if (!block || !VARIABLE_TARGETS.has(block.type)) return null;
  const content = block.content ?? '';
  return content ? `${content} ${token}` : token;
}
