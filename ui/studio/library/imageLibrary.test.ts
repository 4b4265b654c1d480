import { beforeEach, describe, expect, it } from 'vitest';
import { createStudioBlock } from '../model/blocks';
import { createUploadedImage, filterImages, IMAGE_ASSETS_KEY, imageChoice, presetStudioImages, readUploadedImages, writeUploadedImages } from './imageLibrary';
import { deleteSavedSection, filterSections, readSavedSections, SECTION_LIBRARY_KEY } from './sectionLibrary';
import { builtInStudioSections } from './builtInSections';

beforeEach(() => window.localStorage.clear());

describe('imageChoice', () => {
  const image = { ...createStudioBlock('image'), alt: 'Old alt' };
  it.each([
    ['an image keeps its alt text when none is typed', image, '', { kind: 'update', patch: { src: 'https://img.example/a.png', alt: 'Old alt' } }],
    ['an image takes a typed alt text', image, 'New alt', { kind: 'update', patch: { src: 'https://img.example/a.png', alt: 'New alt' } }],
  ] as const)('%s', (_name, selected, alt, expected) => expect(imageChoice(selected, 'https://img.example/a.png', alt)).toEqual(expected));

  it('adds a new image block for any other selection', () => {
    const choice = imageChoice(createStudioBlock('text'), 'data:image/png;base64,AAAA', '');
    expect(choice.kind).toBe('add');
    if (choice.kind === 'add') expect(choice.block).toMatchObject({ type: 'image', src: 'data:image/png;base64,AAAA', alt: '' });
    expect(imageChoice(null, 'x.png', 'Alt').kind).toBe('add');
  });
});

describe('image assets', () => {
  it('keeps uploads first and filters uploads and presets by name', () => {
    const upload = createUploadedImage('Team photo.png', 'data:image/png;base64,AAAA');
    expect(upload.id).toMatch(/^upload-\d+-[a-z0-9]{1,6}$/);
    writeUploadedImages([upload]);
    expect(readUploadedImages()).toEqual([upload]);
    expect(filterImages([...readUploadedImages(), ...presetStudioImages], 'TEAM').map((asset) => asset.name)).toEqual(['Team photo.png', 'Team collaboration']);
    window.localStorage.setItem(IMAGE_ASSETS_KEY, '{broken');
    expect(readUploadedImages()).toEqual([]);
    expect(window.localStorage.getItem(IMAGE_ASSETS_KEY)).toBe('{broken');
  });
});

describe('saved sections', () => {
  it('reads well-formed entries, deletes by id, and filters by tab and search', () => {
    const saved = { ...builtInStudioSections[0], id: 'user-section-1', source: 'user', category: 'custom' };
    const damaged = { id: 'user-section-2', name: 'Damaged', description: '', category: 'custom', source: 'user', block: { id: 'x', type: 'section', name: 'Damaged' } };
    window.localStorage.setItem(SECTION_LIBRARY_KEY, JSON.stringify([saved, { id: 'broken' }, damaged]));
    const read = readSavedSections();
    expect(read.map((section) => section.id)).toEqual(['user-section-1', 'user-section-2']);
    expect(read[1].block).toMatchObject({ children: [], style: { padding: { top: 12 } } });
    expect(filterSections([...builtInStudioSections, ...read], 'spotlight', 'custom').map((section) => section.id)).toEqual([]);
    expect(filterSections([...builtInStudioSections, ...read], '', 'custom').map((section) => section.id)).toEqual(['user-section-1', 'user-section-2']);
    expect(filterSections(builtInStudioSections, 'COMMERCE', 'all').map((section) => section.name)).toEqual(['Product Spotlight']);
    expect(deleteSavedSection(read, 'user-section-1').map((section) => section.id)).toEqual(['user-section-2']);
    expect(readSavedSections().map((section) => section.id)).toEqual(['user-section-2']);
  });
});
