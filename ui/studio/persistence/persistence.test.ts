import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveComponent } from '../components/editorActions';
import { readComponentLibrary } from '../components/library';
import { readSavedTemplates, saveDocumentAsTemplate } from '../library/templateLibrary';
import { createDefaultStudioDocument, createStudioBlock } from '../model/blocks';
import type { StudioDocument } from '../model/types';
import { useStudioEditorStore as store } from '../store/studioEditorStore';
import { isStudioDraftNewer, readStudioAutosave, writeStudioAutosave, type StudioAutosaveRecord } from './autosave';
import { readCurrentStudioDocument, saveCurrentStudioDocument, STUDIO_SAVE_FAILED_MESSAGE } from './currentDocument';
import { useStudioNotificationStore } from './notificationStore';
import { clearDottedStudioKeys } from './runtimeError';
import { createStudioSaveController } from './saveController';
import { canonicalStudioJson, forgetUnsavedStudioValues, readStoredJson, STUDIO_KEYS, unsavedLibraryMessage, writeStoredJson } from './storage';

const local = () => window.localStorage;
const asideKeys = (key: string) => Object.keys(local()).filter((name) => name.startsWith(`${key}.invalid.`));

beforeEach(() => {
  local().clear();
  forgetUnsavedStudioValues();
  vi.restoreAllMocks();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('stored JSON', () => {
  const isList = (value: unknown) => Array.isArray(value);
  it.each([
    ['not json at all', true],
    ['{broken', true],
    ['{"a":1}', true],
    ['[1,2]', false],
  ])('reading %j sets it aside: %s', (text, asideExpected) => {
    local().setItem('k', text);
    const value = readStoredJson('k', ['fallback'], isList);
    expect(value).toEqual(asideExpected ? ['fallback'] : [1, 2]);
    expect(local().getItem('k')).toBe(asideExpected ? null : text);
    const aside = asideKeys('k');
    expect(aside).toHaveLength(asideExpected ? 1 : 0);
    if (asideExpected) expect(local().getItem(aside[0])).toBe(text);
  });

  it('reports a refused write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(writeStoredJson('k', { a: 1 })).toBe(false);
  });

  it('ignores updatedAt and key order in the canonical form', () => {
    expect(canonicalStudioJson({ b: 1, a: { updatedAt: 'x', c: [1, { updatedAt: 'y', d: 2 }] } })).toBe('{"a":{"c":[1,{"d":2}]},"b":1}');
  });
});

describe('refused library writes', () => {
  const refuse = (key: string) => {
    const real = Storage.prototype.setItem;
    return vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, name: string, value: string) {
      if (name === key) throw new DOMException('full', 'QuotaExceededError');
      real.call(this, name, value);
    });
  };

  it('a component saved into refused storage is said to be unsaved and stays in the library of this window', () => {
    refuse(STUDIO_KEYS.componentLibrary);
    const outcome = saveComponent({ name: 'Hero', description: '', category: 'hero', tags: '', root: createStudioBlock('section') });
    expect(outcome.message).toBe(`"Hero" was not saved. ${unsavedLibraryMessage('component library')}`);
    expect(readComponentLibrary().map((component) => component.name)).toEqual(['Hero']);
    // Once the storage takes writes again, the next change stores both.
    vi.restoreAllMocks();
    expect(saveComponent({ name: 'Footer', description: '', category: 'footer', tags: '', root: createStudioBlock('footer') }).message).toBe(
      'Saved "Footer" to the component library.',
    );
    expect(JSON.parse(local().getItem(STUDIO_KEYS.componentLibrary)!).map((component: { name: string }) => component.name)).toEqual(['Footer', 'Hero']);
  });

  it('a template saved into refused storage is reported unstored and stays in the library of this window', () => {
    refuse(STUDIO_KEYS.templateLibrary);
    const result = saveDocumentAsTemplate(createDefaultStudioDocument(), { name: 'Launch', description: '', category: 'custom', tags: [] });
    expect(result).toMatchObject({ ok: true, stored: false });
    expect(readSavedTemplates().map((template) => template.name)).toEqual(['Launch']);
    expect(local().getItem(STUDIO_KEYS.templateLibrary)).toBeNull();
    // The name stays taken, as the library on screen shows it.
    expect(saveDocumentAsTemplate(createDefaultStudioDocument(), { name: 'launch', description: '', category: 'custom', tags: [] }).ok).toBe(false);
  });
});

describe('current document', () => {
  it.each(['null', '[1]', '"text"', '{"id":"x","name":"n"}', '{broken'])('replaces a stored %s by a new default document', (text) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    local().setItem(STUDIO_KEYS.document, text);
    const document = readCurrentStudioDocument();
    expect(document.name).toBe('Untitled Email');
    expect(local().getItem(STUDIO_KEYS.document)).toBeNull();
    expect(warn).toHaveBeenCalledWith('Velmora Studio discarded invalid saved data.');
  });

  it('round-trips a saved document and completes missing fields', () => {
    const document = createDefaultStudioDocument();
    saveCurrentStudioDocument(document);
    expect(readCurrentStudioDocument()).toEqual(document);
    local().setItem(STUDIO_KEYS.document, JSON.stringify({ id: 'd', name: 'N', blocks: [{ id: 'b', type: 'text', name: 'T', children: [] }] }));
    const completed = readCurrentStudioDocument();
    expect(completed.settings.width).toBe(640);
    expect(completed.blocks[0].style.typography.fontSize).toBe(16);
  });

  it('fails a save into refusing storage with the storage message', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => saveCurrentStudioDocument(createDefaultStudioDocument())).toThrow(STUDIO_SAVE_FAILED_MESSAGE);
    expect(error).toHaveBeenCalledWith('Velmora Studio could not persist the document.');
  });
});

describe('autosave record', () => {
  it('sets aside a record of another version and never offers it', () => {
    local().setItem(STUDIO_KEYS.autosave, JSON.stringify({ version: 2, savedAt: 'x', document: createDefaultStudioDocument() }));
    expect(readStudioAutosave()).toBeNull();
    expect(asideKeys(STUDIO_KEYS.autosave)).toHaveLength(1);
    expect(readStudioAutosave()).toBeNull();
  });

  it.each([
    ['2026-01-02T00:00:00Z', '2026-01-01T00:00:00Z', true],
    ['2026-01-01T00:00:00Z', '2026-01-02T00:00:00Z', false],
    ['garbage', '2026-01-01T00:00:00Z', false],
    ['2026-01-01T00:00:00Z', 'garbage', true],
    ['2026-01-01T00:00:00Z', null, true],
  ])('a draft saved %s against a document updated %s is newer: %s', (savedAt, updatedAt, newer) => {
    const record = { version: 1, savedAt, document: createDefaultStudioDocument() } as StudioAutosaveRecord;
    const document = updatedAt === null ? null : { ...createDefaultStudioDocument(), updatedAt };
    expect(isStudioDraftNewer(record, document)).toBe(newer);
  });
});

describe('saving', () => {
  function setUp(save: (document: StudioDocument) => void = saveCurrentStudioDocument) {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-05-01T08:00:00Z'));
    const notes: [string, string, string | undefined][] = [];
    const controller = createStudioSaveController({ save, notify: (tone, title, message) => notes.push([tone, title, message]) });
    const document = createDefaultStudioDocument();
    saveCurrentStudioDocument(document);
    const draft = controller.start(document);
    const unsubscribe = store.subscribe((state, previous) => {
      if (state.document !== previous.document) controller.documentChanged();
    });
    const edit = (content: string) => {
      store.getState().selectBlock(store.getState().document.blocks[1].id);
      store.getState().updateSelectedBlock({ content });
    };
    return { controller, notes, draft, edit, unsubscribe };
  }

  it('writes the snapshot at 1.2 s and saves (removing it) at 2 s', () => {
    const { controller, edit, unsubscribe } = setUp();
    expect(controller.saveState()).toBe('saved');
    edit('changed');
    expect(controller.saveState()).toBe('unsaved');
    vi.advanceTimersByTime(1199);
    expect(local().getItem(STUDIO_KEYS.autosave)).toBeNull();
    vi.advanceTimersByTime(1);
    expect(readStudioAutosave()?.document.blocks[1].content).toBe('changed');
    vi.advanceTimersByTime(800);
    expect(local().getItem(STUDIO_KEYS.autosave)).toBeNull();
    expect(JSON.parse(local().getItem(STUDIO_KEYS.document)!).blocks[1].content).toBe('changed');
    expect(controller.saveState()).toBe('saved');
    expect(store.getState().ui.lastSavedAt).not.toBeNull();
    unsubscribe();
    controller.dispose();
  });

  it('writes no draft after a manual save made before the snapshot was due, but keeps one for a later edit', async () => {
    const { controller, edit, unsubscribe } = setUp();
    edit('saved at once');
    vi.advanceTimersByTime(500);
    expect(await controller.saveNow()).toBe(true);
    vi.advanceTimersByTime(5000);
    expect(local().getItem(STUDIO_KEYS.autosave)).toBeNull();
    edit('edited after the save');
    vi.advanceTimersByTime(1200);
    expect(readStudioAutosave()?.document.blocks[1].content).toBe('edited after the save');
    unsubscribe();
    controller.dispose();
  });

  it('counts a change of updatedAt alone as no change', () => {
    const { controller, unsubscribe } = setUp();
    store.getState().updateDocument((document) => document, false);
    expect(controller.saveState()).toBe('saved');
    unsubscribe();
    controller.dispose();
  });

  it('reports a failed save, stops automatic saves until the next edit, and keeps history', async () => {
    let refuse = true;
    const { controller, notes, edit, unsubscribe } = setUp((document) => {
      if (refuse) throw new Error(STUDIO_SAVE_FAILED_MESSAGE);
      saveCurrentStudioDocument(document);
    });
    edit('one');
    const history = store.getState().historyPast.length;
    expect(await controller.saveNow()).toBe(false);
    expect(controller.saveState()).toBe('error');
    expect(notes).toEqual([['error', 'Studio could not save', STUDIO_SAVE_FAILED_MESSAGE]]);
    vi.advanceTimersByTime(5000);
    expect(controller.saveState()).toBe('error');
    refuse = false;
    edit('two');
    vi.advanceTimersByTime(2000);
    expect(controller.saveState()).toBe('saved');
    expect(await controller.saveNow()).toBe(true);
    expect(notes[1]).toEqual(['success', 'Template saved', '“Untitled Email” was saved successfully.']);
    expect(store.getState().historyPast.length).toBeGreaterThanOrEqual(history);
    unsubscribe();
    controller.dispose();
  });

  it('offers a newer draft on creation and restores it', () => {
    const document = createDefaultStudioDocument();
    vi.useFakeTimers();
    vi.setSystemTime(new Date(Date.parse(document.updatedAt) + 1500));
    writeStudioAutosave({ ...document, name: 'Draft name' });
    const controller = createStudioSaveController({ save: saveCurrentStudioDocument, notify: () => undefined });
    const draft = controller.start(document);
    expect(draft?.document.name).toBe('Draft name');
    expect(local().getItem(STUDIO_KEYS.autosave)).not.toBeNull();
    expect(controller.restoreDraft()).toBe(true);
    expect(store.getState().document.name).toBe('Draft name');
    expect(store.getState().historyPast).toEqual([]);
    expect(controller.saveState()).toBe('unsaved');
    vi.advanceTimersByTime(2000);
    expect(JSON.parse(local().getItem(STUDIO_KEYS.document)!).name).toBe('Draft name');
    controller.dispose();
  });
  it('completes a restored draft whose settings and styles are missing', () => {
    const document = createDefaultStudioDocument();
    vi.useFakeTimers();
    vi.setSystemTime(new Date(Date.parse(document.updatedAt) + 1500));
    local().setItem(
      STUDIO_KEYS.autosave,
      JSON.stringify({ version: 1, savedAt: new Date().toISOString(), document: { id: 'd1', name: 'Bare', blocks: [{ id: 't1', type: 'text', content: 'Hi' }] } }),
    );
    const controller = createStudioSaveController({ save: saveCurrentStudioDocument, notify: () => undefined });
    expect(controller.start(document)?.document.name).toBe('Bare');
    expect(controller.restoreDraft()).toBe(true);
    const restored = store.getState().document;
    expect(restored.settings.width).toBe(640);
    expect(restored.blocks[0].style.padding.top).toBe(12);
    expect(restored.blocks[0].children).toEqual([]);
    controller.dispose();
  });
});

describe('notifications and clean-up', () => {
  it('keeps four, dropping the oldest, and closes each after 4.2 s', () => {
    vi.useFakeTimers();
    const { notify } = useStudioNotificationStore.getState();
    for (const title of ['1', '2', '3', '4', '5', '6']) notify(undefined, title);
    expect(useStudioNotificationStore.getState().notifications.map((entry) => entry.title)).toEqual(['3', '4', '5', '6']);
    expect(useStudioNotificationStore.getState().notifications[0].tone).toBe('info');
    vi.advanceTimersByTime(4200);
    expect(useStudioNotificationStore.getState().notifications).toEqual([]);
  });

  it('clears only the dotted studio keys', () => {
    for (const key of [STUDIO_KEYS.document, STUDIO_KEYS.runtimeError, STUDIO_KEYS.componentLibrary, 'velmora-settings-v1']) local().setItem(key, '1');
    clearDottedStudioKeys();
    expect(Object.keys(local()).sort()).toEqual([STUDIO_KEYS.componentLibrary, 'velmora-settings-v1'].sort());
  });
});
