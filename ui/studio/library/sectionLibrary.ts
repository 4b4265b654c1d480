// Saved sections (listed and deleted here; nothing in the studio adds one) and where a section
// goes when it is inserted.
import { reidentifyStudioBlock } from '../model/blocks';
import { completeStudioBlock } from '../model/complete';
import { findStudioBlock } from '../model/tree';
import type { StudioBlock, StudioDocument } from '../model/types';
import { readPlainJson, writeStoredJson } from '../persistence/storage';
import type { StudioSection } from './types';
import { isPlainObject } from '../../kit';

export const SECTION_LIBRARY_KEY = 'velmora-studio-section-library-v1';

export const SECTION_CATEGORY_TABS = ['all', 'hero', 'content', 'features', 'commerce', 'social', 'footer', 'custom'] as const;

function isSection(value: unknown): value is StudioSection {
  return isPlainObject(value) && typeof value.id === 'string' && typeof value.name === 'string' && isPlainObject(value.block);
}

export function readSavedSections(): StudioSection[] {
  const stored = readPlainJson<unknown[]>(SECTION_LIBRARY_KEY, [], Array.isArray);
  // A damaged block is completed from the defaults so that inserting it cannot break the canvas.
  return stored.filter(isSection).map((section) => ({ ...section, block: completeStudioBlock(section.block) }));
}

// A refused write leaves the stored list (and so the section) in place.
export function deleteSavedSection(sections: readonly StudioSection[], id: string): StudioSection[] {
  const next = sections.filter((section) => section.id !== id);
  return writeStoredJson(SECTION_LIBRARY_KEY, next) ? next : [...sections];
}

export function filterSections(sections: readonly StudioSection[], search: string, tab: string): StudioSection[] {
  const query = search.trim().toLowerCase();
  return sections.filter((section) => {
    if (tab !== 'all' && section.category !== tab) return false;
    return query === '' || [section.name, section.description, section.category].some((field) => String(field ?? '').toLowerCase().includes(query));
  });
}

export interface SectionInsertion {
  block: StudioBlock;
  parentId: string | null;
}

// A fresh copy of the section, going at the end of the selected section or columns block, or
// else at the end of the top level.
export function sectionInsertion(document: StudioDocument, section: StudioSection, selectedId: string | null): SectionInsertion {
  const selected = findStudioBlock(document.blocks, selectedId);
  const parentId = selected && (selected.type === 'section' || selected.type === 'columns') ? selected.id : null;
  return { block: reidentifyStudioBlock(section.block), parentId };
}
