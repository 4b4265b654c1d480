import { describe, expect, it } from 'vitest';
import { defaultBrandKit } from './builderTypes';
import { createBuilderBlock } from './createBlock';
import { INVALID_LAYOUT_FILE_MESSAGE, layoutFileText, readLayoutFile } from './layoutFile';

const kit = { ...defaultBrandKit, name: 'Current' };

describe('layout files', () => {
  it('reads back what it writes, with new ids', () => {
    const blocks = [createBuilderBlock('hero', kit), { ...createBuilderBlock('paragraph', kit), content: 'Body', bold: true }];
    const text = layoutFileText({ ...kit, primaryColor: '#123456' }, blocks);
    expect(JSON.parse(text)).toMatchObject({ version: 1, brandKit: { primaryColor: '#123456' } });
    expect(text).toContain('\n  "version": 1');
    const result = readLayoutFile(text, defaultBrandKit);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.kit?.primaryColor).toBe('#123456');
    expect(result.blocks.map(({ id: _id, ...rest }) => rest)).toEqual(blocks.map(({ id: _id, ...rest }) => rest));
    expect(result.blocks.map((block) => block.id)).not.toEqual(blocks.map((block) => block.id));
  });

  it('fills missing fields from a new block built with the file kit, else the current kit', () => {
    const withKit = readLayoutFile(JSON.stringify({ brandKit: { name: 'FileBrand' }, blocks: [{ type: 'footer' }] }), kit);
    expect(withKit.ok && withKit.blocks[0].content).toBe('FileBrand');
    const withoutKit = readLayoutFile(JSON.stringify({ blocks: [{ type: 'footer' }] }), kit);
    expect(withoutKit.ok && withoutKit.blocks[0].content).toBe('Current');
    expect(withoutKit.ok && withoutKit.kit).toBeNull();
  });

  it('ignores fields of the wrong type', () => {
    const result = readLayoutFile(
      JSON.stringify({ blocks: [{ type: 'button', padding: '5" onclick="x', fontSize: 20, url: 7, alignment: 'middle', locked: 'yes', extra: 1 }] }),
      kit,
    );
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.blocks[0]).toMatchObject({ padding: 12, fontSize: 20, url: 'https://example.com', alignment: 'left', locked: false });
    expect(result.blocks[0]).not.toHaveProperty('extra');
  });

  it.each<[string, string]>([
    ['text that is not JSON', '{'],
    ['blocks that are not a list', '{"blocks":{"0":{"type":"heading"}}}'],
    ['no blocks at all', '{"version":1}'],
    ['a list at the top', '[]'],
    ['a block of an unknown type', '{"blocks":[{"type":"marquee"}]}'],
    ['a block that is not an object', '{"blocks":["heading"]}'],
    ['a kit that is not an object', '{"brandKit":"red","blocks":[]}'],
  ])('refuses %s', (_case, text) => {
    expect(readLayoutFile(text, kit)).toEqual({ ok: false, message: INVALID_LAYOUT_FILE_MESSAGE });
  });
});
