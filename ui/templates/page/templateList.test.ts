import { describe, expect, it } from 'vitest';
import { storedTemplate } from '../../testing/templateFixtures';
import type { CampaignTemplate } from '../../templateDomain/types';
import {
  allSelected,
  countedNoun,
  formatUpdatedDate,
  prunedSelection,
  templateFigures,
  toggledId,
  visibleTemplates,
  withIds,
  withoutIds,
  type TemplateFilters,
} from './templateList';

const library: CampaignTemplate[] = [
  storedTemplate({ id: 't-1', name: 'Welcome', status: 'ready', format: 'html', mergeTags: ['{{firstName}}', '{{company}}'] }),
  storedTemplate({ id: 't-2', name: 'Follow up', subject: 'Checking in', status: 'draft', category: 'Sales', mergeTags: ['{{firstName}}'] }),
  storedTemplate({ id: 't-3', name: 'Old offer', status: 'archived', previewText: 'Spring deal', plainTextContent: 'Discount inside' }),
  storedTemplate({ id: 't-4', name: 'Newsletter', status: 'draft', format: 'html', mergeTags: ['{{choose:A|B}}'] }),
];

function filters(overrides: Partial<TemplateFilters>): TemplateFilters {
  return { search: '', status: 'all', format: 'all', ...overrides };
}

describe('templateFigures', () => {
  it('counts over all templates, merge tags distinct', () => {
    expect(templateFigures(library)).toEqual({ total: 4, ready: 1, html: 2, archived: 1, uniqueMergeTags: 3 });
    expect(templateFigures([])).toEqual({ total: 0, ready: 0, html: 0, archived: 0, uniqueMergeTags: 0 });
  });
});

describe('visibleTemplates', () => {
  it.each<[string, Partial<TemplateFilters>, string[]]>([
    ['everything', {}, ['t-1', 't-2', 't-3', 't-4']],
    ['by status', { status: 'draft' }, ['t-2', 't-4']],
    ['by format', { format: 'plain-text' }, ['t-2', 't-3']],
    ['by both', { status: 'draft', format: 'html' }, ['t-4']],
    ['the format is searched', { search: 'html' }, ['t-1', 't-4']],
    ['the status is searched', { search: 'ARCHIVED' }, ['t-3']],
    ['merge tags are searched', { search: 'choose:a' }, ['t-4']],
    ['the subject, category, preview and plain text are searched', { search: ' sales ' }, ['t-2']],
    ['the preview text', { search: 'spring' }, ['t-3']],
    ['the plain text', { search: 'discount' }, ['t-3']],
    ['a ready filter with a search matching only a draft', { status: 'ready', search: 'follow' }, []],
    ['a blank search counts as none', { search: '   ' }, ['t-1', 't-2', 't-3', 't-4']],
  ])('%s', (_case, overrides, expected) => {
    expect(visibleTemplates(library, filters(overrides)).map((template) => template.id)).toEqual(expected);
  });
});

describe('selection', () => {
  it('clears only the visible ids, keeping those filtered away', () => {
    let selected: ReadonlySet<string> = withIds(new Set(), ['t-1', 't-2', 't-3']);
    const visible = ['t-2'];
    expect(allSelected(selected, visible)).toBe(true);
    selected = withoutIds(selected, visible);
    expect([...selected]).toEqual(['t-1', 't-3']);
    expect(allSelected(selected, visible)).toBe(false);
    expect(allSelected(selected, [])).toBe(false);
  });

  it('toggles one id', () => {
    const once = toggledId(new Set(['t-1']), 't-2');
    expect([...once].sort()).toEqual(['t-1', 't-2']);
    expect([...toggledId(once, 't-1')]).toEqual(['t-2']);
  });

  it('drops ids of templates that no longer exist, and keeps the same set when all exist', () => {
    const selected = new Set(['t-1', 'gone', 't-4']);
    expect([...prunedSelection(selected, library)]).toEqual(['t-1', 't-4']);
    const intact = new Set(['t-2']);
    expect(prunedSelection(intact, library)).toBe(intact);
  });
});

describe('labels', () => {
  it.each([
    [0, '0 templates'],
    [1, '1 template'],
    [2, '2 templates'],
  ])('counts %i as %s', (count, expected) => {
    expect(countedNoun(count, 'template')).toBe(expected);
  });

  it.each<[unknown, string]>([
    ['2025-03-05T10:00:00.000Z', '05 Mar 2025'],
    ['not a time', 'Recently'],
    ['', 'Recently'],
    [undefined, 'Recently'],
    [null, 'Recently'],
  ])('writes the update time %j as %s', (value, expected) => {
    expect(formatUpdatedDate(value)).toBe(expected);
  });
});
