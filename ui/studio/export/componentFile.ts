// The component file: {"schema": "velmora-studio-component", "schemaVersion": 1, "exportedAt", "component"}.

import { dashedFileName } from '../../platform/download';
import { componentFingerprint } from '../components/fingerprint';
import type { StudioComponent } from '../components/types';
import { completeStudioBlock } from '../model/complete';
import { createStudioId, deepCopy } from '../model/ids';
import type { LinkedComponentRef, StudioBlock } from '../model/types';
import { downloadStudioFile, STUDIO_MEDIA_TYPES, type StudioExportResult } from '../render/files';
import { STUDIO_FILE_LIMIT_BYTES } from './documentFile';
import { isPlainObject } from '../../kit';

export const COMPONENT_FILE_SCHEMA = 'velmora-studio-component';

export const COMPONENT_FILE_MESSAGES = {
  noFile: 'Choose a component file to import.',
  empty: 'The selected component file is empty.',
  tooLarge: 'The component file is larger than 5 MB.',
  notJsonName: 'Choose an Velmora Studio JSON component file.',
  html: 'The selected file contains HTML, not Velmora Studio component JSON.',
  notObject: 'The selected file is not a valid Velmora Studio component JSON object.',
  malformed: 'The component JSON is malformed or incomplete. Export it again and retry.',
  unsupported: 'This file is not a supported Velmora Studio component.',
  incomplete: 'The component file is incomplete or corrupted.',
  unreadable: 'The selected file could not be read.',
} as const;

export type ComponentFileResult = { ok: true; component: StudioComponent } | { ok: false; message: string };

export function studioComponentSlug(name: string): string {
  return dashedFileName(name.toLowerCase()) || 'velmora-component';
}

export function studioComponentFileText(component: StudioComponent, exportedAt = new Date().toISOString()): string {
  return JSON.stringify({ schema: COMPONENT_FILE_SCHEMA, schemaVersion: 1, exportedAt, component }, null, 2);
}

export function exportStudioComponentJson(component: StudioComponent): StudioExportResult {
  return downloadStudioFile(studioComponentFileText(component), STUDIO_MEDIA_TYPES.json, `${studioComponentSlug(component.name)}.velmora-component.json`);
}

const MAX_DEPTH = 200;

function tooDeep(value: unknown, depth = 0): boolean {
  if (depth > MAX_DEPTH) return true;
  if (!isPlainObject(value) || !Array.isArray(value.children)) return false;
  return value.children.some((child) => tooDeep(child, depth + 1));
}

function normalizeTree(value: unknown, now: string): void {
  if (!isPlainObject(value)) return;
  const block = value as unknown as StudioBlock & Record<string, unknown>;
  const link = value.linkedComponent;
  if (isPlainObject(link)) {
    const version = typeof link.componentVersion === 'number' && Number.isFinite(link.componentVersion) ? link.componentVersion : 1;
    const normalized: LinkedComponentRef = {
      componentId: String(link.componentId ?? ''),
      componentVersion: version,
      linkedAt: typeof link.linkedAt === 'string' ? link.linkedAt : now,
      detached: Boolean(link.detached),
      detachedAt: typeof link.detachedAt === 'string' ? link.detachedAt : null,
    };
    block.linkedComponent = normalized;
  } else {
    delete block.linkedComponent;
  }
  if (!Array.isArray(value.children)) block.children = [];
  for (const child of block.children) normalizeTree(child, now);
}

// Checks the text of a component file in order; the first failure gives its message.
export function parseStudioComponentText(raw: string): ComponentFileResult {
  const text = raw.replace(/^\uFEFF/, '').trim();
  if (!text) return { ok: false, message: COMPONENT_FILE_MESSAGES.empty };
  if (text.startsWith('<')) return { ok: false, message: COMPONENT_FILE_MESSAGES.html };
  if (!text.startsWith('{')) return { ok: false, message: COMPONENT_FILE_MESSAGES.notObject };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, message: COMPONENT_FILE_MESSAGES.malformed };
  }
  if (!isPlainObject(value) || value.schema !== COMPONENT_FILE_SCHEMA || value.schemaVersion !== 1 || !isPlainObject(value.component)) {
    return { ok: false, message: COMPONENT_FILE_MESSAGES.unsupported };
  }
  const component = deepCopy(value.component);
  const root = component.rootBlock;
  const hasText = (field: unknown) => typeof field === 'string' && field.trim() !== '';
  if (!hasText(component.id) || !hasText(component.name) || !isPlainObject(root) || !hasText(root.type) || tooDeep(root)) {
    return { ok: false, message: COMPONENT_FILE_MESSAGES.incomplete };
  }
  const now = new Date().toISOString();
  normalizeTree(root, now);
  const rootBlock = completeStudioBlock(root as unknown as StudioBlock);
  const imported = {
    ...component,
    rootBlock,
    id: createStudioId('component'),
    source: 'imported',
    createdAt: now,
    updatedAt: now,
    fingerprint: componentFingerprint(rootBlock),
  } as unknown as StudioComponent;
  return { ok: true, component: imported };
}

export interface ComponentFileLike {
  name: string;
  size: number;
  text(): Promise<string>;
}

export async function parseStudioComponentFile(file: ComponentFileLike | null | undefined): Promise<ComponentFileResult> {
  if (!file) return { ok: false, message: COMPONENT_FILE_MESSAGES.noFile };
  if (file.size === 0) return { ok: false, message: COMPONENT_FILE_MESSAGES.empty };
  if (file.size > STUDIO_FILE_LIMIT_BYTES) return { ok: false, message: COMPONENT_FILE_MESSAGES.tooLarge };
  if (!file.name.toLowerCase().endsWith('.json')) return { ok: false, message: COMPONENT_FILE_MESSAGES.notJsonName };
  let text: string;
  try {
    text = await file.text();
  } catch {
    return { ok: false, message: COMPONENT_FILE_MESSAGES.unreadable };
  }
  return parseStudioComponentText(text);
}
