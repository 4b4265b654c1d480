import { beforeEach, describe, expect, it } from 'vitest';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import { findStudioBlock } from '../model/tree';
import type { StudioBlock, StudioDocument } from '../model/types';
import { STUDIO_KEYS } from '../persistence/storage';
import { componentFingerprint } from './fingerprint';
import { listComponentSnapshots } from './history';
import { detachInstance, relinkInstance, updateAllInstances, updateThisInstance } from './instanceActions';
import { createComponentInstance, linkedInstanceReport, linkedInstanceStatus } from './instances';
import {
  addComponent,
  componentRootFromBlocks,
  createComponent,
  deleteComponent,
  duplicateComponent,
  readComponentLibrary,
  updateComponentMetadata,
} from './library';
import { sortComponents } from './browse';
import type { StudioComponent } from './types';
import { restoreComponentVersion } from './versions';

beforeEach(() => window.localStorage.clear());

function heading(content: string): StudioBlock {
  return { ...createStudioBlock('heading'), content };
}

function save(root: StudioBlock, name = 'Header', tags = ''): StudioComponent {
  const component = createComponent({ name, description: '', category: 'header', tags, root });
  const result = addComponent(component);
  expect(result.duplicate).toBeNull();
  return component;
}

function docWith(...blocks: StudioBlock[]): StudioDocument {
  return { ...createDefaultStudioDocument(), blocks };
}

describe('library', () => {
  it('finds the same design by fingerprint, whatever its ids and links', () => {
    const root = heading('Hello');
    const first = save(root);
    const again = createComponent({ name: 'Other', description: '', category: 'custom', tags: '', root: createComponentInstance(first) });
    expect(again.fingerprint).toBe(first.fingerprint);
    expect(addComponent(again).duplicate?.id).toBe(first.id);
    expect(readComponentLibrary()).toHaveLength(1);
    expect(componentFingerprint(heading('Hello!'))).not.toBe(first.fingerprint);
  });

  it('keeps the fingerprint on duplicates, so saving that design again is a duplicate', () => {
    const first = save(heading('Hi'));
    const library = duplicateComponent(first.id);
    expect(library[0]).toMatchObject({ name: 'Header Copy', fingerprint: first.fingerprint, useCount: 0, favorite: false });
    expect(addComponent(createComponent({ name: 'x', description: '', category: 'custom', tags: '', root: heading('Hi') })).duplicate).not.toBeNull();
  });

  it('changes nothing for unchanged metadata or tags differing in case and spaces', () => {
    const component = save(heading('Hi'), 'Header', 'Brand, Top');
    expect(component.tags).toEqual(['brand', 'top']);
    updateComponentMetadata(component.id, { name: ' Header ', tags: ' BRAND ,top,, brand' });
    expect(readComponentLibrary()[0].version).toBe(1);
    // Unchanged since it was created, version 1 is already kept as its first snapshot.
    updateComponentMetadata(component.id, { tags: 'brand, top, new' });
    expect(readComponentLibrary()[0]).toMatchObject({ version: 2, tags: ['brand', 'top', 'new'] });
    expect(listComponentSnapshots(component.id).map((snapshot) => [snapshot.version, snapshot.reason])).toEqual([[1, 'created']]);
    updateComponentMetadata(component.id, { name: 'Renamed' });
    expect(listComponentSnapshots(component.id).map((snapshot) => [snapshot.version, snapshot.reason])).toEqual([[2, 'metadata-update'], [1, 'created']]);
  });

  it('keeps the newest 50 snapshots after 55 metadata edits', () => {
    const component = save(heading('Hi'));
    for (let index = 0; index < 55; index += 1) updateComponentMetadata(component.id, { description: `edit ${index}` });
    const snapshots = listComponentSnapshots(component.id);
    expect(snapshots).toHaveLength(50);
    expect(snapshots[0].version).toBe(55);
    expect(readComponentLibrary()[0].version).toBe(56);
  });

  it('restores an old version as a new version', () => {
    const component = save(heading('Version one'));
    for (let index = 0; index < 4; index += 1) updateComponentMetadata(component.id, { description: `d${index}` });
    const current = readComponentLibrary()[0];
    expect(current.version).toBe(5);
    const v2 = listComponentSnapshots(component.id).find((snapshot) => snapshot.version === 2)!;
    const restored = restoreComponentVersion(current, v2);
    expect(restored.component).toMatchObject({ id: component.id, version: 6, description: v2.component.description });
    expect(readComponentLibrary()[0].version).toBe(6);
    expect(restored.message).toBe('Restored "Header" from version 2 as version 6. Linked instances can now be updated to the restored master.');
  });

  it('drops unusable stored entries, writes the cleaned list back and normalises the rest', () => {
    window.localStorage.setItem(
      STUDIO_KEYS.componentLibrary,
      JSON.stringify([
        { id: 'a', name: 'A', rootBlock: heading('x'), tags: ['t', 3], useCount: 'many' },
        { id: 'b' },
        { id: 'c', name: 'C', rootBlock: 'text' },
        'junk',
        { id: 'd', name: 'D', rootBlock: { type: 'section', children: 'none' } },
      ]),
    );
    const library = readComponentLibrary();
    expect(library.map((component) => component.id)).toEqual(['a', 'd']);
    expect(library[0]).toMatchObject({ favorite: false, pinned: false, useCount: 0, lastUsedAt: null, tags: ['t'] });
    expect(library[1].rootBlock).toMatchObject({ children: [], style: { width: '100%' } });
    expect(JSON.parse(window.localStorage.getItem(STUDIO_KEYS.componentLibrary)!)).toHaveLength(2);
    expect(listComponentSnapshots('a')).toHaveLength(1);
  });

  it('puts pinned components first whatever the sort', () => {
    const make = (name: string, pinned: boolean, useCount: number) => ({ ...createComponent({ name, description: '', category: 'custom', tags: '', root: heading(name) }), pinned, useCount });
    const sorted = sortComponents([make('b', false, 9), make('a', true, 1), make('c', false, 3)], 'most-used');
    expect(sorted.map((component) => component.name)).toEqual(['a', 'b', 'c']);
  });

  it('groups several selected blocks in a section', () => {
    const root = componentRootFromBlocks([heading('a'), heading('b')], () => createStudioBlock('section'));
    expect(root).toMatchObject({ type: 'section', name: 'Component group' });
    expect(root?.children).toHaveLength(2);
  });
});

describe('linked instances', () => {
  it('updates an outdated instance keeping its margin and width, and reports its status', () => {
    const master = save(heading('Old text'));
    const instance = createComponentInstance(master);
    instance.style.margin = { top: 5, right: 6, bottom: 7, left: 8 };
    instance.style.width = '50%';
    instance.content = 'local edit';
    const document = docWith(instance);
    updateComponentMetadata(master.id, { name: 'Header v2' });
    const library = readComponentLibrary();
    library[0] = { ...library[0], rootBlock: heading('New text') };
    expect(linkedInstanceStatus(instance.linkedComponent!, library)).toBe('outdated');

    const result = updateThisInstance(document, instance.id, library);
    expect(result.message).toBe('Updated "Header v2" to version 2.');
    const updated = findStudioBlock(result.document!.blocks, instance.id)!;
    expect(updated).toMatchObject({ content: 'New text', style: { margin: { top: 5, right: 6, bottom: 7, left: 8 }, width: '50%' } });
    expect(linkedInstanceStatus(updated.linkedComponent!, library)).toBe('current');
    expect(updateThisInstance(result.document!, instance.id, library).message).toBe('This linked instance is already current.');
  });

  it('skips detached and missing masters in Update all, and relinks a detached one', () => {
    const master = save(heading('Master'));
    const detachedBlock = createComponentInstance(master);
    const linkedBlock = createComponentInstance(master);
    const orphan = createComponentInstance({ ...master, id: 'component-gone' });
    let document = docWith(detachedBlock, linkedBlock, orphan);
    const detached = detachInstance(document, detachedBlock.id, readComponentLibrary());
    expect(detached.message).toBe('"Header" is now detached. Local edits will no longer be overwritten by Update all.');
    document = detached.document!;
    expect(detachInstance(document, detachedBlock.id, readComponentLibrary()).message).toBe('This component instance is already detached.');

    updateComponentMetadata(master.id, { description: 'v2' });
    const library = readComponentLibrary();
    const all = updateAllInstances(document, library);
    expect(all.message).toBe('Updated 1 linked component instance.');
    const statuses = linkedInstanceReport(all.document!, library).map((entry) => entry.status);
    expect(statuses).toEqual(['detached', 'current', 'missing']);
    expect(updateAllInstances(all.document!, library).message).toBe('All linked components are already current.');

    const relinked = relinkInstance(all.document!, detachedBlock.id, library);
    expect(relinked.message).toBe('Relinked and refreshed "Header" to version 2.');
    expect(linkedInstanceReport(relinked.document!, library).map((entry) => entry.status)).toEqual(['current', 'current', 'missing']);
  });

  it('reports a deleted master as missing', () => {
    const master = save(heading('Gone soon'));
    const document = docWith(createComponentInstance(master));
    deleteComponent(master.id);
    expect(updateThisInstance(document, document.blocks[0].id, readComponentLibrary()).message).toBe('The master component is missing from the component library.');
    expect(listComponentSnapshots(master.id)).toEqual([]);
  });
});
