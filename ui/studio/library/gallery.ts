// Listing and filtering the template gallery.
import type { StudioTemplate } from './types';

export type TemplateSourceFilter = 'all' | 'builtin' | 'user';

export const TEMPLATE_CATEGORY_TABS: readonly { id: string; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'marketing', label: 'Marketing' },
  { id: 'newsletter', label: 'Newsletter' },
  { id: 'transactional', label: 'Transactional' },
  { id: 'sales', label: 'Sales' },
  { id: 'event', label: 'Events' },
  { id: 'announcement', label: 'Announcements' },
  { id: 'custom', label: 'Custom' },
];

export const TEMPLATE_CATEGORY_CHOICES: readonly { id: string; label: string }[] = [
  { id: 'custom', label: 'Custom' },
  { id: 'marketing', label: 'Marketing' },
  { id: 'newsletter', label: 'Newsletter' },
  { id: 'transactional', label: 'Transactional' },
  { id: 'sales', label: 'Sales' },
  { id: 'event', label: 'Event' },
  { id: 'announcement', label: 'Announcement' },
];

export interface GalleryFilter {
  search: string;
  source: TemplateSourceFilter;
  category: string;
}

// Built-in and saved templates together, newest `updatedAt` first (compared as ISO texts).
export function galleryTemplates(builtIn: readonly StudioTemplate[], saved: readonly StudioTemplate[]): StudioTemplate[] {
  return [...builtIn, ...saved].sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
}

export function filterGalleryTemplates(templates: readonly StudioTemplate[], filter: GalleryFilter): StudioTemplate[] {
  const query = filter.search.trim().toLowerCase();
  return templates.filter((template) => {
    if (filter.source !== 'all' && template.source !== filter.source) return false;
    if (filter.category !== 'all' && template.category !== filter.category) return false;
    if (query === '') return true;
    return [template.name, template.description, ...(template.tags ?? [])].some((field) => String(field ?? '').toLowerCase().includes(query));
  });
}

// The selection the gallery keeps: the chosen one while listed, else the first listed, else none.
export function gallerySelection(listed: readonly StudioTemplate[], selectedId: string | null): string | null {
  if (selectedId && listed.some((template) => template.id === selectedId)) return selectedId;
  return listed[0]?.id ?? null;
}
