import { beforeEach, describe, expect, it } from 'vitest';
import { flattenStudioBlocks } from '../model/tree';
import { renderStudioHtml } from '../render/html';
import { builtInStudioSections } from './builtInSections';
import { builtInStudioTemplates } from './builtInTemplates';
import { filterGalleryTemplates, gallerySelection, galleryTemplates } from './gallery';
import { sectionInsertion } from './sectionLibrary';
import {
  blankStudioDocument,
  deleteSavedTemplate,
  documentFromTemplate,
  duplicateSavedTemplate,
  parseTemplateTags,
  readSavedTemplates,
  saveDocumentAsTemplate,
  TEMPLATE_LIBRARY_KEY,
} from './templateLibrary';
import type { StudioTemplate } from './types';

const builtIn = (name: string) => builtInStudioTemplates.find((template) => template.name === name)!;

beforeEach(() => window.localStorage.clear());

describe('built-in libraries', () => {
  it('has six templates ending with the template footer, and seven sections named after themselves', () => {
    expect(builtInStudioTemplates.map((template) => template.name)).toEqual([
      'Product Launch',
      'Weekly Newsletter',
      'Cold Outreach',
      'Webinar Invitation',
      'Order Confirmation',
      'Simple Announcement',
    ]);
    for (const template of builtInStudioTemplates) {
      expect(template.id.startsWith('builtin-template-')).toBe(true);
      expect(template.document.id.startsWith('template-document-')).toBe(true);
      expect(template.document.blocks.at(-1)?.content).toContain('<a href="{{unsubscribe_url}}">Unsubscribe</a>');
    }
    expect(builtIn('Product Launch').thumbnail).toBe(builtIn('Product Launch').document.blocks[0].children[0].src);
    expect('thumbnail' in builtIn('Cold Outreach')).toBe(false);
    expect(builtInStudioSections.map((section) => section.block.name)).toEqual(builtInStudioSections.map((section) => section.name));
    expect(builtInStudioSections.find((section) => section.name === 'Compact Footer')?.block.style.backgroundColor).toBe('#111827');
  });
});

describe('using a template', () => {
  it('copies the design with fresh ids and the template name', () => {
    const template = builtIn('Order Confirmation');
    const document = documentFromTemplate(template);
    expect(document.name).toBe('Order Confirmation');
    expect(document.id.startsWith('document-')).toBe(true);
    const before = new Set(flattenStudioBlocks(template.document.blocks).map((block) => block.id));
    const after = flattenStudioBlocks(document.blocks);
    expect(after).toHaveLength(before.size);
    expect(after.some((block) => before.has(block.id))).toBe(false);
    expect(after.map((block) => block.id.split('-')[0])).toEqual(after.map((block) => block.type));
  });

  it('makes a blank document without blocks, subject or preheader', () => {
    expect(blankStudioDocument()).toMatchObject({ name: 'Untitled Email', blocks: [], settings: { subject: '', preheader: '' } });
  });
});

describe('saved templates', () => {
  it('refuses a name already saved (trimmed, any case) but allows a built-in name', () => {
    const document = documentFromTemplate(builtIn('Weekly Newsletter'));
    const first = saveDocumentAsTemplate(document, { name: ' Weekly Newsletter ', description: ' x ', tags: ['a'] });
    expect(first).toMatchObject({ ok: true, template: { name: 'Weekly Newsletter', description: 'x', category: 'custom', source: 'user' } });
    expect(saveDocumentAsTemplate(document, { name: 'weekly newsletter', description: '', tags: [] })).toEqual({ ok: false, message: 'A saved Studio template already uses this name.' });
    expect(readSavedTemplates().map((template) => template.name)).toEqual(['Weekly Newsletter']);
  });

  it('duplicates first and deletes by id', () => {
    const saved = saveDocumentAsTemplate(blankStudioDocument(), { name: 'Mine', description: '', tags: [] });
    if (!saved.ok) throw new Error('not saved');
    const afterCopy = duplicateSavedTemplate(saved.template.id);
    expect(afterCopy.map((template) => template.name)).toEqual(['Mine Copy', 'Mine']);
    expect(afterCopy[0].id).toMatch(/^user-template-\d+-[a-z0-9]{1,6}$/);
    expect(deleteSavedTemplate(saved.template.id).map((template) => template.name)).toEqual(['Mine Copy']);
  });

  it('reads only user entries, collapses repeated ids to the later one, newest first', () => {
    const entry = (id: string, name: string, updatedAt: string, source = 'user') => ({ id, name, updatedAt, source, document: {} });
    window.localStorage.setItem(
      TEMPLATE_LIBRARY_KEY,
      JSON.stringify({
        version: 1,
        templates: [entry('a', 'Old A', '2025-01-02'), entry('b', 'B', '2025-01-03'), entry('a', 'New A', '2025-01-05'), entry('c', 'C', '2025-01-09', 'builtin'), { id: 'd' }],
      }),
    );
    expect(readSavedTemplates().map((template) => template.name)).toEqual(['New A', 'B']);
  });

  it('completes a damaged saved document and drops one that is not a record', () => {
    window.localStorage.setItem(
      TEMPLATE_LIBRARY_KEY,
      JSON.stringify({
        version: 1,
        templates: [
          { id: 'a', name: 'Damaged', updatedAt: '2025-01-02', source: 'user', document: { name: 'x', blocks: [{ id: 'b1', type: 'text', content: 'Hi' }] } },
          { id: 'b', name: 'Not a document', updatedAt: '2025-01-03', source: 'user', document: 'text' },
        ],
      }),
    );
    const [damaged, ...rest] = readSavedTemplates();
    expect(rest).toEqual([]);
    const document = documentFromTemplate(damaged);
    expect(document.settings.width).toBe(640);
    expect(document.blocks[0]).toMatchObject({ type: 'text', content: 'Hi', children: [], style: { typography: { fontSize: 16 } } });
    expect(renderStudioHtml(document)).toContain('Hi');
  });

  it('sets aside a library of another version', () => {
    window.localStorage.setItem(TEMPLATE_LIBRARY_KEY, JSON.stringify({ version: 2, templates: [] }));
    expect(readSavedTemplates()).toEqual([]);
    expect(window.localStorage.getItem(TEMPLATE_LIBRARY_KEY)).toBeNull();
  });

  it.each([
    ['launch, marketing ,, product', ['launch', 'marketing', 'product']],
    [Array.from({ length: 14 }, (_, i) => `t${i}`).join(','), Array.from({ length: 12 }, (_, i) => `t${i}`)],
  ])('splits the tags %s', (text, tags) => expect(parseTemplateTags(text)).toEqual(tags));
});

describe('gallery', () => {
  const saved: StudioTemplate = { ...builtIn('Cold Outreach'), id: 'user-template-1', name: 'My Pitch', source: 'user', updatedAt: '2999-01-01T00:00:00.000Z', tags: ['pitch'] };
  const all = galleryTemplates(builtInStudioTemplates, [saved]);

  it('lists the newest first and filters by source, category and search', () => {
    expect(all[0].name).toBe('My Pitch');
    expect(filterGalleryTemplates(all, { search: '', source: 'user', category: 'all' }).map((t) => t.name)).toEqual(['My Pitch']);
    expect(filterGalleryTemplates(all, { search: '', source: 'builtin', category: 'announcement' }).map((t) => t.name)).toEqual(['Product Launch', 'Simple Announcement']);
    expect(filterGalleryTemplates(all, { search: 'WEBINAR', source: 'all', category: 'all' }).map((t) => t.name)).toEqual(['Webinar Invitation']);
    expect(filterGalleryTemplates(all, { search: 'b2b', source: 'all', category: 'all' }).map((t) => t.name)).toEqual(['Cold Outreach']);
    expect(filterGalleryTemplates(all, { search: 'PERSONAL', source: 'all', category: 'sales' }).map((t) => t.name)).toEqual(['My Pitch', 'Cold Outreach']);
  });

  it('keeps a listed selection, else picks the first, else none', () => {
    expect(gallerySelection(all, all[2].id)).toBe(all[2].id);
    expect(gallerySelection(all, 'gone')).toBe(all[0].id);
    expect(gallerySelection([], 'gone')).toBeNull();
  });
});

describe('sectionInsertion', () => {
  const document = documentFromTemplate(builtIn('Simple Announcement'));
  const footer = builtInStudioSections.find((section) => section.name === 'Compact Footer')!;
  it.each([
    ['a text block selected', () => document.blocks[0].children[1].id, null],
    ['a section selected', () => document.blocks[0].id, () => document.blocks[0].id],
    ['nothing selected', () => null, null],
  ])('%s', (_name, selected, parent) => {
    const insertion = sectionInsertion(document, footer, selected());
    expect(insertion.parentId).toBe(parent === null ? null : parent());
    expect(insertion.block.id).not.toBe(footer.block.id);
    expect(insertion.block.name).toBe('Compact Footer');
  });
});
