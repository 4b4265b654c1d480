// Reading stored templates: every load (whatever the stored version) cleans each entry up field by
// field, so that one malformed entry never costs the others. A field of the wrong type takes its
// default, and an entry that is not an object is left out; in both cases the stored text is kept
// aside first (the entry is listed as rejected), so nothing stored is lost by the next write.

import { isPlainObject, UnusableStoredState, type Checked } from '../platform/storage';
import { DEFAULT_UNSUBSCRIBE_TEXT } from './mergeFields';
import { collectMergeTags } from './mergeTags';
import { createAttachmentId, createTemplateId, normalizeDisplayNames } from './templateRecords';
import type { CampaignTemplate, PickedEmailAttachment } from './types';

export interface TemplatePersistedState {
  templates: CampaignTemplate[];
}

export interface CleanedTemplate {
  template: CampaignTemplate;
  // A stored value was dropped because of its type or shape.
  lossy: boolean;
}

// Reads the fields of one stored object and remembers whether a value of the wrong type was met.
// Absent and null fields count as missing.
class FieldReader {
  lossy = false;

  constructor(private readonly stored: Record<string, unknown>) {}

  private present(field: string): boolean {
    return this.stored[field] !== undefined && this.stored[field] !== null;
  }

  text(field: string): string | undefined {
    const value = this.stored[field];
    if (typeof value === 'string') return value;
    if (this.present(field)) this.lossy = true;
    return undefined;
  }

  trimmed(field: string, fallback: string): string {
    const value = this.text(field)?.trim() ?? '';
    return value === '' ? fallback : value;
  }

  flag(field: string): boolean {
    const value = this.stored[field];
    if (typeof value === 'boolean') return value;
    if (this.present(field)) this.lossy = true;
    return false;
  }

  list(field: string): unknown[] | undefined {
    const value = this.stored[field];
    if (Array.isArray(value)) return value;
    if (this.present(field)) this.lossy = true;
    return undefined;
  }

  // The text entries of a list; other entries are dropped (and noted when `noteDrops`).
  texts(field: string, noteDrops: boolean): string[] | undefined {
    const list = this.list(field);
    if (!list) return undefined;
    const texts = list.filter((entry): entry is string => typeof entry === 'string');
    if (noteDrops && texts.length !== list.length) this.lossy = true;
    return texts;
  }
}

// One stored attachment: entries without both a path and a name are dropped; a missing id or
// content type takes its default, a size that is not a number becomes 0.
function cleanAttachment(stored: unknown, now: number): { kept: PickedEmailAttachment | null; lossy: boolean } {
  if (!isPlainObject(stored)) return { kept: null, lossy: true };
  const read = new FieldReader(stored);
  const path = read.text('path');
  const name = read.text('name');
  if (!path || !name) return { kept: null, lossy: true };
  const id = read.text('id') || createAttachmentId(now);
  const size = stored.size;
  const validSize = typeof size === 'number' && Number.isFinite(size);
  if (!validSize && size !== undefined && size !== null) read.lossy = true;
  const contentType = read.text('contentType') || 'application/octet-stream';
  return { kept: { id, name, path, size: validSize ? size : 0, contentType }, lossy: read.lossy };
}

const oneOf = <T extends string>(value: string | undefined, allowed: readonly T[], fallback: T): T =>
  allowed.includes(value as T) ? (value as T) : fallback;

// One stored entry as a complete template (the clean-up of every load). Fields this release does
// not know are kept after the known ones.
export function cleanStoredTemplate(stored: Record<string, unknown>, now: Date = new Date()): CleanedTemplate {
  const read = new FieldReader(stored);
  const at = now.getTime();
  const nowText = now.toISOString();
  const raw = (field: string) => (typeof stored[field] === 'string' ? (stored[field] as string) : '');

  const attachmentList = read.list('attachments');
  const attachments: PickedEmailAttachment[] = [];
  for (const entry of attachmentList ?? []) {
    const { kept, lossy } = cleanAttachment(entry, at);
    if (lossy) read.lossy = true;
    if (kept) attachments.push(kept);
  }

  // Merge tags are derived: a stored list of the wrong shape is computed again, which loses nothing.
  const storedTags = Array.isArray(stored.mergeTags) ? stored.mergeTags.filter((tag): tag is string => typeof tag === 'string') : undefined;
  const mergeTags =
    storedTags ??
    collectMergeTags(raw('subject'), raw('plainTextContent'), raw('htmlContent'), raw('previewText'), raw('businessName'), raw('postalAddress'), raw('unsubscribeText'));

  const createdAt = read.text('createdAt') ?? nowText;
  const template: CampaignTemplate = {
    id: read.trimmed('id', '') || createTemplateId(at),
    name: read.trimmed('name', 'Untitled template'),
    subject: read.trimmed('subject', 'Untitled email'),
    plainTextContent: read.trimmed('plainTextContent', 'Add your email content here.'),
    htmlContent: read.trimmed('htmlContent', ''),
    format: oneOf(read.text('format'), ['html'] as const, 'plain-text'),
    status: oneOf(read.text('status'), ['ready', 'archived'] as const, 'draft'),
    attachments,
    mergeTags,
    previewText: read.trimmed('previewText', ''),
    senderDisplayNames: normalizeDisplayNames(read.texts('senderDisplayNames', true) ?? []),
    appendSenderSignature: read.flag('appendSenderSignature'),
    deliveryMode: oneOf(read.text('deliveryMode'), ['pdf-attachment'] as const, 'email'),
    pdfEmailMessage: read.trimmed('pdfEmailMessage', ''),
    pdfFileName: read.trimmed('pdfFileName', ''),
    category: read.trimmed('category', ''),
    purpose: oneOf(read.text('purpose'), ['newsletter', 'cold-outreach', 'transactional'] as const, 'marketing'),
    includeComplianceFooter: read.flag('includeComplianceFooter'),
    businessName: read.trimmed('businessName', ''),
    postalAddress: read.trimmed('postalAddress', ''),
    unsubscribeText: read.trimmed('unsubscribeText', DEFAULT_UNSUBSCRIBE_TEXT),
    createdAt,
    updatedAt: read.text('updatedAt') ?? createdAt,
  };
  for (const [field, value] of Object.entries(stored)) if (!(field in template)) (template as unknown as Record<string, unknown>)[field] = value;
  return { template, lossy: read.lossy };
}

// JSON values equal regardless of key order.
function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a)) return Array.isArray(b) && a.length === b.length && a.every((value, index) => sameJson(value, b[index]));
  if (isPlainObject(a) && isPlainObject(b)) {
    const keys = Object.keys(a).filter((key) => a[key] !== undefined);
    const otherKeys = Object.keys(b).filter((key) => b[key] !== undefined);
    return keys.length === otherKeys.length && keys.every((key) => sameJson(a[key], b[key]));
  }
  return false;
}

export interface CheckedTemplates extends Checked<TemplatePersistedState> {
  // The clean-up changed something, so the cleaned state should be written back.
  changed: boolean;
}

// The clean-up of a whole stored state. A `templates` that is missing loads as an empty list; one
// that is not a list makes the stored value unusable as a whole (it is kept aside).
export function checkTemplateState(state: Record<string, unknown>, now: Date = new Date()): CheckedTemplates {
  if (state.templates === undefined || state.templates === null) return { state: { templates: [] }, rejected: [], changed: false };
  if (!Array.isArray(state.templates)) throw new UnusableStoredState('The stored "templates" is not a list.');
  const templates: CampaignTemplate[] = [];
  const rejected: unknown[] = [];
  let changed = false;
  for (const entry of state.templates) {
    if (!isPlainObject(entry)) {
      rejected.push(entry);
      changed = true;
      continue;
    }
    const cleaned = cleanStoredTemplate(entry, now);
    if (cleaned.lossy) rejected.push(entry);
    if (!sameJson(entry, cleaned.template)) changed = true;
    templates.push(cleaned.template);
  }
  return { state: { templates }, rejected, changed };
}

// Older versions hold the same records with fewer fields; the clean-up of every load fills them.
export function migrateTemplateState(state: Record<string, unknown>): Record<string, unknown> {
  return state;
}
