import { describe, expect, it } from 'vitest';
import { createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { applyBrandTheme, brandThemes, listDocumentColors, replaceDocumentColor } from './brandThemes';

function documentOf(blocks: StudioBlock[]): StudioDocument {
  return {
    id: 'document-1',
    name: 'Test',
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    settings: { width: 640, backgroundColor: '#F3F4F6', contentBackgroundColor: '#ffffff', preheader: '', subject: '' },
    blocks,
  };
}

const theme = (id: string) => brandThemes.find((entry) => entry.id === id)!;

function sized(type: 'heading' | 'text', size: number): StudioBlock {
  const block = createStudioBlock(type);
  block.style.typography.fontSize = size;
  return block;
}

function sectionWith(background: string, children: StudioBlock[] = []): StudioBlock {
  const block = createStudioBlock('section');
  block.style.backgroundColor = background;
  block.children = children;
  return block;
}

describe('brandThemes', () => {
  it('lists six themes in order with their fonts', () => {
    expect(brandThemes.map((entry) => entry.id)).toEqual(['velmora-signature', 'midnight-tech', 'minimal-white', 'warm-editorial', 'fresh-growth', 'bold-commerce']);
    expect(theme('fresh-growth').typography).toEqual({ headingFont: "'Trebuchet MS', Arial, sans-serif", bodyFont: 'Arial, Helvetica, sans-serif', headingWeight: 700, bodyWeight: 400, scale: 1 });
  });
});

describe('applyBrandTheme', () => {
  it('scales and clamps type by kind, and recolours only plain section backgrounds', () => {
    const doc = documentOf([
      sectionWith('#f8fafc', [sized('heading', 30), sized('text', 28), sized('heading', 70)]),
      sectionWith('#ffffff'),
      sectionWith('transparent'),
    ]);
    const result = applyBrandTheme(doc, theme('warm-editorial'));
    const [first, second, third] = result.blocks;
    expect(first.children.map((block) => block.style.typography.fontSize)).toEqual([31, 28, 72]);
    expect([first, second, third].map((block) => block.style.backgroundColor)).toEqual(['#f8fafc', '#fffaf2', '#fffaf2']);
    expect(first.style.padding).toEqual({ top: 34, right: 34, bottom: 34, left: 34 });
    expect(first.children[1].style.padding).toMatchObject({ top: 14, bottom: 14 });
    expect(first.children[0].style.typography).toMatchObject({ fontFamily: "Georgia, 'Times New Roman', serif", fontWeight: 700, color: '#3f2a22' });
    expect(result.settings).toMatchObject({ backgroundColor: '#efe8dd', contentBackgroundColor: '#fffaf2' });
    expect(result.updatedAt).not.toBe(doc.updatedAt);
    expect(doc.blocks[0].children[0].style.typography.fontSize).toBe(30);
  });

  it('gives Bold Commerce square buttons and dark footers, and leaves the divider line alone but its colour', () => {
    const divider = createStudioBlock('divider');
    const result = applyBrandTheme(documentOf([createStudioBlock('button'), createStudioBlock('footer'), divider, createStudioBlock('social')]), theme('bold-commerce'));
    const [button, footer, line, social] = result.blocks;
    expect(button.style.border).toMatchObject({ radius: 0, color: '#111111' });
    expect(button.style.typography).toMatchObject({ color: '#ffffff', fontWeight: 700 });
    expect(footer.style).toMatchObject({ backgroundColor: '#111111', border: { radius: 0 } });
    expect(footer.style.typography.color).toBe('#f9fafb');
    expect(line.style.border).toEqual({ ...divider.style.border, color: '#6b7280' });
    expect(social.style.typography).toMatchObject({ color: '#111111', fontSize: 15 });
  });
});

describe('document colours', () => {
  const divider = createStudioBlock('divider');
  const doc = documentOf([sectionWith('#E5E7EB', [divider])]);

  it('lists backgrounds as stored, then block colours in lower case, once each', () => {
    expect(listDocumentColors(doc)).toEqual(['#F3F4F6', '#ffffff', '#e5e7eb', '#374151']);
  });

  it('replaces a colour written in any letter case everywhere it occurs', () => {
    const result = replaceDocumentColor(doc, '#E5E7EB', '#123456');
    expect(result.blocks[0].style.backgroundColor).toBe('#123456');
    expect(result.blocks[0].style.border.color).toBe('#123456');
    expect(result.blocks[0].children[0].style.border.color).toBe('#123456');
    expect(replaceDocumentColor(doc, '#f3f4f6', '#000000').settings.backgroundColor).toBe('#000000');
    expect(doc.blocks[0].style.backgroundColor).toBe('#E5E7EB');
  });
});
