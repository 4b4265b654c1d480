// The Templates page's view of the store: figures, filters, search and the selection.

import type { CampaignTemplate, TemplateFormat, TemplateStatus } from '../../templateDomain/types';

export type StatusFilter = 'all' | TemplateStatus;
export type FormatFilter = 'all' | TemplateFormat;

export const statusFilterChoices: ReadonlyArray<{ value: StatusFilter; label: string }> = [
  { value: 'all', label: 'All templates' },
  { value: 'draft', label: 'Draft' },
  { value: 'ready', label: 'Ready' },
  { value: 'archived', label: 'Archived' },
];

export const formatFilterChoices: ReadonlyArray<{ value: FormatFilter; label: string }> = [
  { value: 'all', label: 'All formats' },
  { value: 'plain-text', label: 'Plain text' },
  { value: 'html', label: 'HTML' },
];

export const templateStatusLabels: Readonly<Record<TemplateStatus, string>> = {
  draft: 'Draft',
  ready: 'Ready',
  archived: 'Archived',
};

export interface TemplateFigures {
  total: number;
  ready: number;
  html: number;
  archived: number;
  uniqueMergeTags: number;
}

export function templateFigures(templates: readonly CampaignTemplate[]): TemplateFigures {
  const tags = new Set<string>();
  for (const template of templates) for (const tag of template.mergeTags) tags.add(tag);
  return {
    total: templates.length,
    ready: templates.filter((template) => template.status === 'ready').length,
    html: templates.filter((template) => template.format === 'html').length,
    archived: templates.filter((template) => template.status === 'archived').length,
    uniqueMergeTags: tags.size,
  };
}

export interface TemplateFilters {
  search: string;
  status: StatusFilter;
  format: FormatFilter;
}

function searchableTexts(template: CampaignTemplate): string[] {
  return [
    template.name,
    template.subject,
    template.previewText,
    template.category,
    template.status,
    template.format,
    template.mergeTags.join(' '),
    template.plainTextContent,
  ].map((text) => (typeof text === 'string' ? text.toLowerCase() : ''));
}

// The templates the filters let through, in store order (newest first).
export function visibleTemplates(templates: readonly CampaignTemplate[], filters: TemplateFilters): CampaignTemplate[] {
  const needle = filters.search.trim().toLowerCase();
  return templates.filter(
    (template) =>
      (filters.status === 'all' || template.status === filters.status) &&
      (filters.format === 'all' || template.format === filters.format) &&
      (needle === '' || searchableTexts(template).some((text) => text.includes(needle))),
  );
}

// ---- selection (ids kept across filter changes) ----

export function allSelected(selected: ReadonlySet<string>, ids: readonly string[]): boolean {
  return ids.length > 0 && ids.every((id) => selected.has(id));
}

export function withIds(selected: ReadonlySet<string>, ids: readonly string[]): Set<string> {
  return new Set([...selected, ...ids]);
}

export function withoutIds(selected: ReadonlySet<string>, ids: readonly string[]): Set<string> {
  const removed = new Set(ids);
  return new Set([...selected].filter((id) => !removed.has(id)));
}

export function toggledId(selected: ReadonlySet<string>, id: string): Set<string> {
  return selected.has(id) ? withoutIds(selected, [id]) : withIds(selected, [id]);
}

// The selection without ids of templates that no longer exist; the same set when nothing went.
export function prunedSelection(selected: ReadonlySet<string>, templates: readonly CampaignTemplate[]): ReadonlySet<string> {
  const existing = new Set(templates.map((template) => template.id));
  if ([...selected].every((id) => existing.has(id))) return selected;
  return new Set([...selected].filter((id) => existing.has(id)));
}

// ---- labels ----

export function countedNoun(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? '' : 's'}`;
}

// "05 Mar 2025" as the "en-IN" locale writes it, or "Recently" for a time that cannot be read.
export function formatUpdatedDate(value: unknown): string {
  const time = typeof value === 'string' || typeof value === 'number' ? new Date(value) : null;
  if (!time || Number.isNaN(time.getTime())) return 'Recently';
  return time.toLocaleDateString('en-IN', { day: '2-digit', month: 'short', year: 'numeric' });
}
