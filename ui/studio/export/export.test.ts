import { describe, expect, it } from 'vitest';
import { lintStudioDocument, studioLintScore } from '../checks/lint';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { type ComponentFileLike, COMPONENT_FILE_MESSAGES, parseStudioComponentFile, studioComponentFileText, studioComponentSlug } from './componentFile';
import { decodeStudioDataUrl } from './dataUrl';
import { parseStudioDocumentText, STUDIO_NOT_A_DOCUMENT, STUDIO_FILE_TOO_LARGE } from './documentFile';
import { studioPackageContents, studioPackageFileName } from './package';
import type { StudioComponent } from '../components/types';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const JPEG = 'data:image/jpeg;base64,/9j/4A==';

function image(src: string): StudioBlock {
  return { ...createStudioBlock('image'), src };
}

function doc(blocks: StudioBlock[]): StudioDocument {
  return { ...createDefaultStudioDocument(), blocks };
}

const asText = (data: string | Uint8Array) => (typeof data === 'string' ? data : new TextDecoder().decode(data));

describe('data URLs', () => {
  it.each([
    ['data:image/png;base64,iVBO Rw0K\nGgo=', 'png', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
    ['data:image/svg+xml,%3Csvg%2F%3E', 'svg', [...new TextEncoder().encode('<svg/>')]],
    ['data:image/webp;base64,', 'webp', []],
    ['data:application/x-thing,ab', 'bin', [0x61, 0x62]],
  ])('decodes %j', (url, extension, bytes) => {
    const decoded = decodeStudioDataUrl(url);
    expect(decoded?.extension).toBe(extension);
    expect(Array.from(decoded!.bytes)).toEqual(bytes);
  });

  it.each(['data:image/png;base64,@@@', 'data:image/png,%zz', 'data:,x', 'https://x.test/a.png'])('refuses %j', (url) => {
    expect(decodeStudioDataUrl(url)).toBeNull();
  });
});

describe('export package', () => {
  it('moves repeated data-URL images into numbered assets and reports web images', () => {
    const web = image(' https://cdn.test/photo.jpg ');
    const contents = studioPackageContents(doc([image(PNG), image(PNG), image(JPEG), image('data:image/png;base64,@@@'), web]), '2026-01-01T00:00:00.000Z');
    expect(contents.entries.map((entry) => entry.name)).toEqual([
      'email.html', 'email.txt', 'template.velmora.json', 'manifest.json', 'validation.json', 'README.txt', 'assets/image-01.png', 'assets/image-02.jpg',
    ]);
    const html = asText(contents.entries[0].data);
    expect(html.startsWith('<!doctype html>\n<html lang="en">')).toBe(true);
    expect(html.match(/src="assets\/image-01\.png"/g)).toHaveLength(2);
    expect(html).toContain('src="assets/image-02.jpg"');
    expect(html).toContain('src="data:image/png;base64,@@@"');
    expect(contents.manifest.embeddedAssets).toEqual(['assets/image-01.png', 'assets/image-02.jpg']);
    expect(contents.manifest.externalAssets).toEqual(['https://cdn.test/photo.jpg']);
    expect(asText(contents.entries[5].data).endsWith('External images remain linked to their original web URLs.')).toBe(true);
  });

  it('writes the six fixed members and a manifest whose score matches the pre-send check', () => {
    const document = doc([createStudioBlock('heading'), createStudioBlock('footer')]);
    const contents = studioPackageContents(document, '2026-01-01T00:00:00.000Z');
    expect(contents.entries).toHaveLength(6);
    expect(asText(contents.entries[5].data).endsWith('No externally hosted images were detected.')).toBe(true);
    const manifest = JSON.parse(asText(contents.entries[3].data));
    expect(Object.keys(manifest)).toEqual([
      'format', 'version', 'exportedAt', 'documentId', 'documentName', 'subject', 'preheader', 'validationScore', 'issueCounts', 'embeddedAssets', 'externalAssets',
    ]);
    expect(manifest.validationScore).toBe(studioLintScore(lintStudioDocument(document)));
    expect(JSON.parse(asText(contents.entries[2].data))).toEqual(document);
    expect(asText(contents.entries[3].data)).toContain('\n  "format": "Velmora Studio Package"');
    expect(studioPackageFileName({ ...document, name: 'Spring Sale!' })).toBe('spring-sale-package.zip');
  });
});

describe('document import', () => {
  const valid = JSON.stringify(createDefaultStudioDocument());
  it('accepts a document, keeping its ids and completing missing settings', () => {
    const result = parseStudioDocumentText(JSON.stringify({ id: 'd1', name: 'Mine', settings: { width: 600 }, blocks: [{ id: 'b', type: 'gallery', name: 'G', style: {}, children: [] }] }));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.document.id).toBe('d1');
    expect(result.document.blocks[0].type).toBe('gallery');
    expect(result.document.settings).toMatchObject({ width: 600, subject: 'Your email subject' });
    expect(parseStudioDocumentText(valid)).toMatchObject({ ok: true });
  });

  it.each([
    ['{"id":"d","name":"n","settings":{},"blocks":[]}', STUDIO_NOT_A_DOCUMENT],
    ['{"id":"d","name":"n","settings":{"width":"640"},"blocks":[]}', STUDIO_NOT_A_DOCUMENT],
    ['{"id":"d","name":"n","settings":{"width":640},"blocks":[{"id":"b","type":"text","name":"t","style":{},"children":[{"id":"c"}]}]}', STUDIO_NOT_A_DOCUMENT],
    ['[]', STUDIO_NOT_A_DOCUMENT],
    [`{"pad":"${'x'.repeat(5242880)}"}`, STUDIO_FILE_TOO_LARGE],
  ])('refuses %#', (input, message) => {
    expect(parseStudioDocumentText(input)).toEqual({ ok: false, message });
  });

  it('refuses text that is not JSON with the parser message', () => {
    const result = parseStudioDocumentText('{nope');
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message).toMatch(/JSON|property|token/i);
  });
});

describe('component files', () => {
  const component: StudioComponent = {
    id: 'component-1', name: 'Header', description: 'Top', category: 'header', tags: ['brand'], version: 3,
    createdAt: '2025-01-01T00:00:00.000Z', updatedAt: '2025-01-01T00:00:00.000Z', favorite: true, pinned: false, useCount: 4,
    lastUsedAt: null, source: 'user', fingerprint: 'abc', rootBlock: createStudioBlock('section'),
  };
  const file = (name: string, content: string): ComponentFileLike => ({ name, size: new TextEncoder().encode(content).length, text: async () => content });

  it('imports a file under a new id, keeping metadata and normalising links', async () => {
    const withLink = structuredClone(component);
    withLink.rootBlock.children = [{ ...createStudioBlock('text'), linkedComponent: { componentId: 'c9', componentVersion: 'x', detached: 1 } as never }];
    delete (withLink.rootBlock.children[0] as Partial<StudioBlock>).children;
    const result = await parseStudioComponentFile(file('header.velmora.json', `\uFEFF${studioComponentFileText(withLink)}`));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.component).toMatchObject({ name: 'Header', version: 3, favorite: true, useCount: 4, source: 'imported', tags: ['brand'] });
    expect(result.component.id).not.toBe('component-1');
    expect(result.component.id.startsWith('component-')).toBe(true);
    const child = result.component.rootBlock.children[0];
    expect(child.children).toEqual([]);
    expect(child.linkedComponent).toMatchObject({ componentId: 'c9', componentVersion: 1, detached: true, detachedAt: null });
  });

  it.each<[ComponentFileLike | null, string]>([
    [null, COMPONENT_FILE_MESSAGES.noFile],
    [{ name: 'x.txt', size: 0, text: async (): Promise<string> => '' }, COMPONENT_FILE_MESSAGES.empty],
    [{ name: 'header.txt', size: 10, text: async (): Promise<string> => '{}' }, COMPONENT_FILE_MESSAGES.notJsonName],
    [{ name: 'big.json', size: 5242881, text: async (): Promise<string> => '{}' }, COMPONENT_FILE_MESSAGES.tooLarge],
    [file('a.json', '   '), COMPONENT_FILE_MESSAGES.empty],
    [file('a.json', '<html></html>'), COMPONENT_FILE_MESSAGES.html],
    [file('a.json', '[1]'), COMPONENT_FILE_MESSAGES.notObject],
    [file('a.json', '{"schema":'), COMPONENT_FILE_MESSAGES.malformed],
    [file('a.json', '{"schema":"velmora-studio-component","schemaVersion":2,"component":{}}'), COMPONENT_FILE_MESSAGES.unsupported],
    [file('a.json', '{"schema":"velmora-studio-component","schemaVersion":1,"component":{"id":"c","name":" ","rootBlock":{"type":"text"}}}'), COMPONENT_FILE_MESSAGES.incomplete],
    [file('a.json', '{"schema":"velmora-studio-component","schemaVersion":1,"component":{"id":"c","name":"n","rootBlock":{}}}'), COMPONENT_FILE_MESSAGES.incomplete],
    [{ name: 'a.json', size: 3, text: async (): Promise<string> => Promise.reject(new Error('io')) }, COMPONENT_FILE_MESSAGES.unreadable],
    [
      file('deep.json', `{"schema":"velmora-studio-component","schemaVersion":1,"component":{"id":"c","name":"n","rootBlock":${'{"type":"section","children":['.repeat(300)}${']}'.repeat(300)}}}`),
      COMPONENT_FILE_MESSAGES.incomplete,
    ],
  ])('refuses file %# with its message', async (input, message) => {
    expect(await parseStudioComponentFile(input)).toEqual({ ok: false, message });
  });

  it.each([
    ['  Premium Header!  ', 'premium-header'],
    ['***', 'velmora-component'],
  ])('names the file of %j after %s', (name, slug) => {
    expect(studioComponentSlug(name)).toBe(slug);
  });
});
