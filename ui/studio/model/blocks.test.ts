import { describe, expect, it } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock, reidentifyStudioBlock, socialLinksForDisplay, studioBlockPalette, studioSocialGlyph } from './blocks';
import { createStudioId } from './ids';
import { flattenStudioBlocks } from './tree';
import { STUDIO_BLOCK_TYPES } from './types';

describe('block factory', () => {
  it.each([
    ['section', 'Section', { backgroundColor: '#ffffff', padding: { top: 28, right: 28, bottom: 28, left: 28 } }],
    ['heading', 'Heading', { padding: { top: 8, right: 16, bottom: 8, left: 16 } }],
    ['button', 'Button', { backgroundColor: 'transparent', border: { width: 0, style: 'solid', color: '#7f1d1d', radius: 8 } }],
    ['image', 'Image', { padding: { top: 0, right: 0, bottom: 0, left: 0 } }],
    ['divider', 'Divider', { border: { width: 1, style: 'solid', color: '#e5e7eb', radius: 0 } }],
    ['spacer', 'Spacer', { padding: { top: 24, right: 0, bottom: 24, left: 0 } }],
    ['footer', 'Footer', { backgroundColor: '#111827', padding: { top: 26, right: 24, bottom: 26, left: 24 } }],
    ['text', 'Text', { margin: { top: 0, right: 0, bottom: 0, left: 0 }, width: '100%' }],
  ] as const)('a new %s block is named %s and carries its style overrides', (type, name, style) => {
    const block = createStudioBlock(type);
    expect(block.type).toBe(type);
    expect(block.name).toBe(name);
    expect(block.id.startsWith(`${type}-`)).toBe(true);
    expect(block.style).toMatchObject(style);
    expect(block.style.maxWidth).toBeUndefined();
  });

  it('writes the fields of each kind in record order', () => {
    expect(Object.keys(createStudioBlock('image'))).toEqual(['id', 'type', 'name', 'href', 'src', 'alt', 'children', 'style']);
    expect(Object.keys(createStudioBlock('social'))).toEqual(['id', 'type', 'name', 'content', 'socialLinks', 'children', 'style']);
    expect(createStudioBlock('heading').style.typography).toEqual({
      fontFamily: 'Arial, Helvetica, sans-serif', fontSize: 30, fontWeight: 700, lineHeight: 1.2, letterSpacing: 0, align: 'center', color: '#1f2937',
    });
  });

  it('gives the texts of a new footer and social block', () => {
    expect(createStudioBlock('footer').content).toBe(
      'You received this email because you subscribed to our updates.<br><a href="{{unsubscribe_url}}" style="color:inherit;text-decoration:underline">Unsubscribe</a> | Privacy Policy',
    );
    const social = createStudioBlock('social');
    expect(social.content).toBe('Facebook  •  Instagram  •  LinkedIn');
    expect(social.socialLinks).toHaveLength(16);
    expect(social.socialLinks?.filter((link) => link.enabled).map((link) => link.platform)).toEqual(['facebook', 'instagram', 'linkedin']);
  });

  it('makes a columns block of two sections holding one text block each', () => {
    const columns = createStudioBlock('columns');
    expect(columns.children.map((child) => [child.type, child.name, child.id.split('-')[0]])).toEqual([
      ['section', 'Left Column', 'column'],
      ['section', 'Right Column', 'column'],
    ]);
    for (const column of columns.children) {
      expect(column.style.backgroundColor).toBe('#f9fafb');
      expect(column.style.padding).toEqual({ top: 18, right: 18, bottom: 18, left: 18 });
      expect(column.children.map((child) => child.type)).toEqual(['text']);
    }
  });

  it('builds the default document: a hero section of four blocks and a footer', () => {
    const document = createDefaultStudioDocument();
    expect(document.name).toBe('Untitled Email');
    expect(document.id.startsWith('document-')).toBe(true);
    expect(document.settings).toEqual({
      width: 640, backgroundColor: '#f3f4f6', contentBackgroundColor: '#ffffff',
      preheader: 'Add a concise preheader for inbox previews', subject: 'Your email subject',
    });
    expect(document.blocks.map((block) => block.name)).toEqual(['Hero Section', 'Footer']);
    expect(document.blocks[0].children.map((block) => block.type)).toEqual(['image', 'heading', 'text', 'button']);
    expect(JSON.parse(JSON.stringify(document))).toEqual(document);
  });

  it('lists the palette in order with its categories', () => {
    expect(studioBlockPalette.map((entry) => `${entry.type}:${entry.category}`)).toEqual([
      'heading:content', 'text:content', 'button:content', 'image:content', 'divider:content', 'spacer:content',
      'social:content', 'footer:content', 'section:layout', 'columns:layout',
    ]);
    expect(new Set(studioBlockPalette.map((entry) => entry.type))).toEqual(new Set(STUDIO_BLOCK_TYPES));
  });
});

describe('ids', () => {
  it('differ within one millisecond and carry the prefix', () => {
    const ids = Array.from({ length: 200 }, () => createStudioId());
    expect(new Set(ids).size).toBe(200);
    expect(ids[0]).toMatch(/^studio-\d+-[0-9a-z]{1,7}$/);
  });

  it('re-identifies every node of a copied tree with its own type as prefix', () => {
    const document = createDefaultStudioDocument();
    const original = flattenStudioBlocks(document.blocks).map((block) => block.id);
    const copy = reidentifyStudioBlock(document.blocks[0]);
    const copied = flattenStudioBlocks([copy]);
    expect(copied).toHaveLength(5);
    for (const block of copied) {
      expect(original).not.toContain(block.id);
      expect(block.id.startsWith(`${block.type}-`)).toBe(true);
    }
    expect(document.blocks[0].id).toBe(original[0]);
  });
});

describe('social links for display', () => {
  it('falls back to three enabled networks without addresses when the list is empty or missing', () => {
    for (const socialLinks of [[], undefined]) {
      expect(socialLinksForDisplay({ socialLinks })).toEqual([
        { platform: 'facebook', label: 'Facebook', url: '', enabled: true },
        { platform: 'instagram', label: 'Instagram', url: '', enabled: true },
        { platform: 'linkedin', label: 'LinkedIn', url: '', enabled: true },
      ]);
    }
  });

  it.each([
    [{ platform: 'reddit', label: 'Reddit' }, 'r/'],
    [{ platform: 'mastodon', label: 'mastodon' }, 'M'],
  ])('shows the glyph of %o as %s', (link, glyph) => {
    expect(studioSocialGlyph(link)).toBe(glyph);
  });
});
