// The component library in local storage, newest first. Every operation reads the stored list,
// changes it, writes it and hands back the new list.

import { completeStudioBlock } from '../model/complete';
import { createStudioId, deepCopy, nowIso } from '../model/ids';
import type { StudioBlock } from '../model/types';
import { readStoredJson, STUDIO_KEYS, writeStoredJson } from '../persistence/storage';
import { componentFingerprint } from './fingerprint';
import { captureComponentSnapshot, deleteComponentSnapshots, ensureComponentSnapshots } from './history';
import type { StudioComponent, StudioComponentCategory } from './types';
import { isPlainObject } from '../../kit';

function normalize(entry: Record<string, unknown>): StudioComponent {
  return {
    ...(entry as unknown as StudioComponent),
    favorite: entry.favorite === true,
    pinned: entry.pinned === true,
    useCount: typeof entry.useCount === 'number' && Number.isFinite(entry.useCount) ? entry.useCount : 0,
    lastUsedAt: typeof entry.lastUsedAt === 'string' ? entry.lastUsedAt : null,
    tags: Array.isArray(entry.tags) ? entry.tags.filter((tag): tag is string => typeof tag === 'string') : [],
    rootBlock: completeStudioBlock(entry.rootBlock as StudioBlock),
  };
}

function usable(entry: unknown): entry is Record<string, unknown> {
  return isPlainObject(entry) && typeof entry.id === 'string' && typeof entry.name === 'string' && isPlainObject(entry.rootBlock);
}

export function readComponentLibrary(): StudioComponent[] {
  const stored = readStoredJson<unknown[]>(STUDIO_KEYS.componentLibrary, [], (value) => Array.isArray(value));
  const kept = stored.filter(usable);
  const library = kept.map(normalize);
  if (kept.length !== stored.length) writeStoredJson(STUDIO_KEYS.componentLibrary, library);
  ensureComponentSnapshots(library);
  return library;
}

function store(library: StudioComponent[]): StudioComponent[] {
  writeStoredJson(STUDIO_KEYS.componentLibrary, library);
  return library;
}

export interface AddComponentResult {
  library: StudioComponent[];
  // Set when a component with the same fingerprint was already stored; nothing was added.
  duplicate: StudioComponent | null;
}

export function findComponentByFingerprint(library: readonly StudioComponent[], fingerprint: string): StudioComponent | null {
  return library.find((component) => component.fingerprint === fingerprint) ?? null;
}

export function addComponent(component: StudioComponent): AddComponentResult {
  const library = readComponentLibrary();
  const duplicate = findComponentByFingerprint(library, component.fingerprint);
  if (duplicate) return { library, duplicate };
  captureComponentSnapshot(component, component.source === 'imported' ? 'imported' : 'created');
  return { library: store([deepCopy(component), ...library]), duplicate: null };
}

export function deleteComponents(ids: readonly string[]): StudioComponent[] {
  const kept = store(readComponentLibrary().filter((component) => !ids.includes(component.id)));
  deleteComponentSnapshots(ids);
  return kept;
}

export function deleteComponent(id: string): StudioComponent[] {
  return deleteComponents([id]);
}

function change(id: string, apply: (component: StudioComponent) => StudioComponent): StudioComponent[] {
  return store(readComponentLibrary().map((component) => (component.id === id ? apply(component) : component)));
}

export function toggleComponentFavorite(id: string): StudioComponent[] {
  return change(id, (component) => ({ ...component, favorite: !component.favorite, updatedAt: nowIso() }));
}

export function setComponentsFavorite(ids: readonly string[], favorite: boolean): StudioComponent[] {
  const now = nowIso();
  return store(readComponentLibrary().map((component) => (ids.includes(component.id) ? { ...component, favorite, updatedAt: now } : component)));
}

export function toggleComponentPin(id: string): StudioComponent[] {
  return change(id, (component) => ({ ...component, pinned: !component.pinned, updatedAt: nowIso() }));
}

export function recordComponentUse(id: string): StudioComponent[] {
  return change(id, (component) => ({ ...component, useCount: component.useCount + 1, lastUsedAt: nowIso() }));
}

export function upsertComponent(component: StudioComponent): StudioComponent[] {
  const library = readComponentLibrary();
  const index = library.findIndex((entry) => entry.id === component.id);
  if (index >= 0) library[index] = deepCopy(component);
  else library.unshift(deepCopy(component));
  return store(library);
}

export function duplicateComponent(id: string): StudioComponent[] {
  const library = readComponentLibrary();
  const original = library.find((component) => component.id === id);
  if (!original) return library;
  const now = nowIso();
  const copy: StudioComponent = {
    ...deepCopy(original),
    id: createStudioId('component'),
    name: `${original.name} Copy`,
    createdAt: now,
    updatedAt: now,
    favorite: false,
    pinned: false,
    useCount: 0,
    lastUsedAt: null,
  };
  captureComponentSnapshot(copy, 'created');
  return store([copy, ...library]);
}

// Tags as the user types them: split at commas, trimmed, lower-cased, empty ones and repeats gone.
export function normalizeComponentTags(tags: string | readonly string[]): string[] {
  const parts = typeof tags === 'string' ? tags.split(',') : [...tags];
  return [...new Set(parts.map((tag) => tag.trim().toLowerCase()).filter((tag) => tag !== ''))];
}

export interface ComponentMetadata {
  name?: string;
  description?: string;
  category?: StudioComponentCategory | string;
  tags?: string | readonly string[];
}

// Changing any of the four fields takes a snapshot of the old version and raises the version.
export function updateComponentMetadata(id: string, metadata: ComponentMetadata): StudioComponent[] {
  const library = readComponentLibrary();
  const index = library.findIndex((component) => component.id === id);
  if (index < 0) return library;
  const old = library[index];
  const name = metadata.name?.trim() || old.name;
  const description = metadata.description !== undefined ? metadata.description.trim() : old.description;
  const category = metadata.category || old.category;
  const tags = metadata.tags !== undefined ? normalizeComponentTags(metadata.tags) : old.tags;
  if (name === old.name && description === old.description && category === old.category && JSON.stringify(tags) === JSON.stringify(old.tags)) return library;
  captureComponentSnapshot(old, 'metadata-update');
  library[index] = { ...old, name, description, category, tags, updatedAt: nowIso(), version: old.version + 1 };
  return store(library);
}

// The root a selection saves: one block as a copy; several inside a new "Component group" section.
export function componentRootFromBlocks(blocks: readonly StudioBlock[], group: () => StudioBlock): StudioBlock | null {
  if (blocks.length === 0) return null;
  if (blocks.length === 1) return deepCopy(blocks[0]);
  const section = group();
  section.name = 'Component group';
  section.children = blocks.map((block) => deepCopy(block));
  return section;
}

export function proposedComponentName(blocks: readonly StudioBlock[]): string {
  if (blocks.length > 1) return `${blocks.length} block component`;
  return blocks[0]?.name || 'Reusable component';
}

export interface NewComponentInput {
  name: string;
  description: string;
  category: StudioComponentCategory | string;
  tags: string;
  root: StudioBlock;
}

export function createComponent(input: NewComponentInput): StudioComponent {
  const now = nowIso();
  return {
    id: createStudioId('component'),
    name: input.name.trim() || input.root.name || 'Untitled component',
    description: input.description.trim(),
    category: input.category,
    tags: normalizeComponentTags(input.tags),
    version: 1,
    createdAt: now,
    updatedAt: now,
    favorite: false,
    pinned: false,
    useCount: 0,
    lastUsedAt: null,
    source: 'user',
    fingerprint: componentFingerprint(input.root),
    rootBlock: deepCopy(input.root),
  };
}
