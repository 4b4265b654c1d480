// Searching, sorting and filtering the component library dialog's cards.

import { countStudioBlocks } from '../model/tree';
import type { StudioComponent } from './types';

export type ComponentSort = 'created' | 'used' | 'updated' | 'most-used' | 'alphabetical';
export type ComponentTab = 'all' | 'pinned' | 'favorites' | string;

export const COMPONENT_SORTS: readonly { value: ComponentSort; label: string }[] = [
  { value: 'created', label: 'Recently created' },
  { value: 'used', label: 'Recently used' },
  { value: 'updated', label: 'Recently updated' },
  { value: 'most-used', label: 'Most used' },
  { value: 'alphabetical', label: 'Alphabetical' },
];

export function searchComponents(library: readonly StudioComponent[], query: string): StudioComponent[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [...library];
  return library.filter((component) =>
    [component.name, component.description, component.category, component.rootBlock?.name, component.rootBlock?.type, ...(component.tags ?? [])]
      .join(' ')
      .toLowerCase()
      .includes(needle),
  );
}

const time = (value: string | null | undefined) => {
  const parsed = value ? Date.parse(value) : Number.NaN;
  return Number.isNaN(parsed) ? Number.NEGATIVE_INFINITY : parsed;
};

// Pinned components always come first.
export function sortComponents(library: readonly StudioComponent[], sort: ComponentSort, locale?: string): StudioComponent[] {
  const compare = (a: StudioComponent, b: StudioComponent): number => {
    switch (sort) {
      case 'used':
        return time(b.lastUsedAt) - time(a.lastUsedAt);
      case 'updated':
        return time(b.updatedAt) - time(a.updatedAt);
      case 'most-used':
        return b.useCount - a.useCount;
      case 'alphabetical':
        return a.name.localeCompare(b.name, locale);
      default:
        return time(b.createdAt) - time(a.createdAt);
    }
  };
  return [...library].sort((a, b) => Number(b.pinned) - Number(a.pinned) || compare(a, b));
}

export function filterComponentsByTab(library: readonly StudioComponent[], tab: ComponentTab): StudioComponent[] {
  if (tab === 'all') return [...library];
  if (tab === 'pinned') return library.filter((component) => component.pinned);
  if (tab === 'favorites') return library.filter((component) => component.favorite);
  return library.filter((component) => component.category === tab);
}

// Blocks under the root, the root not counted.
export function countComponentBlocks(component: StudioComponent): number {
  return countStudioBlocks(component.rootBlock?.children ?? []);
}
