// The user's saved templates (local storage) and the operations of the gallery and the
// save-as-template dialog: save, duplicate, delete, and making a working document from a template.
import { createDefaultStudioDocument, reidentifyStudioBlock } from '../model/blocks';
import { completeStudioDocument } from '../model/complete';
import { createStudioId, deepCopy, nowIso } from '../model/ids';
import type { StudioDocument } from '../model/types';
import { isStudioValueUnsaved, readStoredJson, writeStoredJson } from '../persistence/storage';
import type { StudioTemplate } from './types';
import { isPlainObject } from '../../kit';

export const TEMPLATE_LIBRARY_KEY = 'velmora-studio-template-library-v1';
export const DUPLICATE_TEMPLATE_NAME_MESSAGE = 'A saved Studio template already uses this name.';

interface StoredLibrary {
  version: 1;
  templates: unknown[];
}

function isStoredLibrary(value: unknown): value is StoredLibrary {
  return isPlainObject(value) && value.version === 1 && Array.isArray(value.templates);
}

// A saved template needs a document record; a damaged one is completed from the defaults so that
// neither the gallery's preview nor the editor trips over a missing field.
function isUserTemplate(value: unknown): value is StudioTemplate {
  return isPlainObject(value) && value.source === 'user' && typeof value.id === 'string' && typeof value.name === 'string' && isPlainObject(value.document);
}

function byUpdatedDesc(a: StudioTemplate, b: StudioTemplate): number {
  const left = String(a.updatedAt ?? '');
  const right = String(b.updatedAt ?? '');
  return left < right ? 1 : left > right ? -1 : 0;
}

// Saved templates, newest first; one entry per id (the later `updatedAt`, or the later entry).
export function readSavedTemplates(): StudioTemplate[] {
  const stored = readStoredJson<StoredLibrary>(TEMPLATE_LIBRARY_KEY, { version: 1, templates: [] }, isStoredLibrary);
  const byId = new Map<string, StudioTemplate>();
  for (const entry of stored.templates) {
    if (!isUserTemplate(entry)) continue;
    const known = byId.get(entry.id);
    if (!known || String(entry.updatedAt ?? '') >= String(known.updatedAt ?? '')) byId.set(entry.id, { ...entry, document: completeStudioDocument(entry.document) });
  }
  return [...byId.values()].sort(byUpdatedDesc);
}

export function writeSavedTemplates(templates: StudioTemplate[]): boolean {
  return writeStoredJson(TEMPLATE_LIBRARY_KEY, { version: 1, templates: templates.filter((template) => template.source === 'user') });
}

export interface SaveTemplateInput {
  name: string;
  description: string;
  category?: string;
  tags: string[];
}

export function templateNameTaken(name: string, saved: readonly StudioTemplate[] = readSavedTemplates()): boolean {
  const wanted = name.trim().toLowerCase();
  return saved.some((template) => template.name.trim().toLowerCase() === wanted);
}

// The dialog's tag text: split at commas, trimmed, empty parts dropped, at most twelve.
export function parseTemplateTags(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .slice(0, 12);
}

export function createUserTemplate(document: StudioDocument, input: SaveTemplateInput): StudioTemplate {
  const now = nowIso();
  const copy = deepCopy(document);
  copy.id = createStudioId('template-document');
  copy.createdAt = now;
  copy.updatedAt = now;
  return {
    id: createStudioId('user-template'),
    name: input.name.trim() || 'Untitled Template',
    description: input.description.trim(),
    category: input.category || 'custom',
    tags: [...input.tags],
    createdAt: now,
    updatedAt: now,
    source: 'user',
    document: copy,
  };
}

// Upsert: the same id is replaced in place, a new one goes first.
export function upsertSavedTemplate(template: StudioTemplate): StudioTemplate[] {
  const entry: StudioTemplate = { ...template, updatedAt: nowIso(), source: 'user' };
  const saved = readSavedTemplates();
  const index = saved.findIndex((known) => known.id === entry.id);
  const next = index >= 0 ? saved.map((known, at) => (at === index ? entry : known)) : [entry, ...saved];
  writeSavedTemplates(next);
  return next;
}

// `stored` false: the storage refused it; the library keeps it in this window only.
export type SaveTemplateResult = { ok: true; template: StudioTemplate; stored: boolean } | { ok: false; message: string };

export function saveDocumentAsTemplate(document: StudioDocument, input: SaveTemplateInput): SaveTemplateResult {
  if (templateNameTaken(input.name)) return { ok: false, message: DUPLICATE_TEMPLATE_NAME_MESSAGE };
  const template = createUserTemplate(document, input);
  upsertSavedTemplate(template);
  return { ok: true, template, stored: !isStudioValueUnsaved(TEMPLATE_LIBRARY_KEY) };
}

export function duplicateSavedTemplate(id: string): StudioTemplate[] {
  const saved = readSavedTemplates();
  const original = saved.find((template) => template.id === id);
  if (!original) return saved;
  const now = nowIso();
  const copy: StudioTemplate = {
    ...original,
    id: `user-template-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`,
    name: `${original.name} Copy`,
    createdAt: now,
    updatedAt: now,
    source: 'user',
  };
  const next = [copy, ...saved];
  writeSavedTemplates(next);
  return next;
}

export function deleteSavedTemplate(id: string): StudioTemplate[] {
  const next = readSavedTemplates().filter((template) => template.id !== id);
  writeSavedTemplates(next);
  return next;
}

// The working document made from a template: every block re-identified, a new id, the template's
// name and both times now.
export function documentFromTemplate(template: StudioTemplate): StudioDocument {
  const now = nowIso();
  const copy = deepCopy(template.document);
  return {
    ...copy,
    id: createStudioId('document'),
    name: template.name,
    createdAt: now,
    updatedAt: now,
    blocks: (copy.blocks ?? []).map(reidentifyStudioBlock),
  };
}

// The gallery's "Blank": no blocks, no subject, no preheader.
export function blankStudioDocument(): StudioDocument {
  const document = createDefaultStudioDocument();
  document.name = 'Untitled Email';
  document.settings.subject = '';
  document.settings.preheader = '';
  document.blocks = [];
  document.updatedAt = nowIso();
  return document;
}
