import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keyValueStateStorage, useStorageNoticeStore, type PersistBackend } from '../platform/storage';
import { freshStorage } from '../testing/storage';
import { TEMPLATE_MESSAGES } from './templateRecords';
import type { TemplatePersistedState } from './storedTemplates';
import { createTemplateStorage, createTemplateStore, saveTemplateChange, templateDatabaseBackend } from './templateStore';
import { putStored, storedTemplate, templateInput } from '../testing/templateFixtures';
import { TEMPLATE_STORAGE_KEY, type CampaignTemplate } from './types';

// The store's logic, on the key-value storage (its database backend is tested below).
const keyValue: PersistBackend<TemplatePersistedState> = { kind: 'key-value', storage: keyValueStateStorage };

beforeEach(() => {
  freshStorage();
  useStorageNoticeStore.setState({ notices: [] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function stored(): { state: { templates: CampaignTemplate[] }; version: number } {
  return JSON.parse(localStorage.getItem(TEMPLATE_STORAGE_KEY)!);
}

function keptAside(): string[] {
  return Object.keys(localStorage)
    .filter((key) => key.startsWith(`${TEMPLATE_STORAGE_KEY}:kept-aside:`))
    .map((key) => localStorage.getItem(key)!);
}

function quiet(): void {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
}

describe('adding templates', () => {
  it('stores the normalised template first, with id, tags and times, and writes version 3', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-03-05T10:00:00Z'));
    const store = createTemplateStore(keyValue);
    expect(store.getState().addTemplate(templateInput({ name: 'Older' }))).toEqual({ success: true });
    vi.setSystemTime(new Date('2025-03-05T11:00:00Z'));
    const result = store.getState().addTemplate(
      templateInput({ name: ' Welcome ', subject: ' {{ firstName }} ', plainTextContent: 'For {{company|your team}}', senderDisplayNames: [' Sales ', 'Sales', ''] }),
    );
    expect(result).toEqual({ success: true });
    const [newest, older] = store.getState().templates;
    expect(older.name).toBe('Older');
    expect(newest).toMatchObject({
      name: 'Welcome',
      subject: '{{ firstName }}',
      mergeTags: ['{{company|your team}}', '{{firstName}}'],
      senderDisplayNames: ['Sales'],
      createdAt: '2025-03-05T11:00:00.000Z',
      updatedAt: '2025-03-05T11:00:00.000Z',
    });
    expect(newest.id).toMatch(/^template-1741172400000-[0-9a-z]{0,6}$/);
    expect(stored()).toEqual({ state: { templates: [newest, older] }, version: 3 });
  });

  it('refuses a name already taken in other capitals or with blanks, and leaves everything as it was', () => {
    putStored([storedTemplate({ name: 'welcome ' })]);
    const store = createTemplateStore(keyValue);
    const before = localStorage.getItem(TEMPLATE_STORAGE_KEY);
    expect(store.getState().addTemplate(templateInput({ name: 'Welcome' }))).toEqual({ success: false, message: TEMPLATE_MESSAGES.duplicateName });
    expect(store.getState().templates).toHaveLength(1);
    expect(localStorage.getItem(TEMPLATE_STORAGE_KEY)).toBe(before);
  });

  it('returns the first failing check and stores nothing', () => {
    const store = createTemplateStore(keyValue);
    expect(store.getState().addTemplate(templateInput({ subject: 'From Velmora' }))).toEqual({ success: false, message: TEMPLATE_MESSAGES.brandInContent });
    expect(store.getState().addTemplate(templateInput({ status: 'ready', includeComplianceFooter: true, businessName: 'Acme', postalAddress: '' }))).toEqual({
      success: false,
      message: TEMPLATE_MESSAGES.complianceIdentityRequired,
    });
    expect(store.getState().templates).toEqual([]);
    expect(localStorage.getItem(TEMPLATE_STORAGE_KEY)).toBeNull();
  });
});

describe('updating templates', () => {
  it('replaces the fields, recomputes the tags and keeps id and creation time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-06-01T00:00:00Z'));
    putStored([storedTemplate({ id: 't1', name: 'Welcome', mergeTags: ['{{old}}'] })]);
    const store = createTemplateStore(keyValue);
    expect(store.getState().updateTemplate('t1', templateInput({ name: 'WELCOME', subject: 'Hi {{lastName}}', plainTextContent: 'Body' }))).toEqual({ success: true });
    expect(store.getState().templates[0]).toMatchObject({
      id: 't1',
      name: 'WELCOME',
      subject: 'Hi {{lastName}}',
      mergeTags: ['{{lastName}}'],
      createdAt: '2025-01-01T00:00:00.000Z',
      updatedAt: '2025-06-01T00:00:00.000Z',
    });
    expect(stored().state.templates[0].name).toBe('WELCOME');
  });

  it('refuses the name of another template, and accepts an unknown id without changing anything', () => {
    putStored([storedTemplate({ id: 't1', name: 'Welcome' }), storedTemplate({ id: 't2', name: 'Offer' })]);
    const store = createTemplateStore(keyValue);
    expect(store.getState().updateTemplate('t2', templateInput({ name: ' welcome' }))).toEqual({ success: false, message: TEMPLATE_MESSAGES.nameTakenByAnother });
    expect(store.getState().updateTemplate('t2', templateInput({ name: '' }))).toEqual({ success: false, message: TEMPLATE_MESSAGES.nameRequired });
    const before = store.getState().templates;
    expect(store.getState().updateTemplate('missing', templateInput({ name: 'Other' }))).toEqual({ success: true });
    expect(store.getState().templates).toBe(before);
  });

  it('sets a status without checks, deletes by id', () => {
    putStored([storedTemplate({ id: 't1', includeComplianceFooter: true, businessName: '', postalAddress: '' }), storedTemplate({ id: 't2', name: 'Other' })]);
    const store = createTemplateStore(keyValue);
    store.getState().updateTemplateStatus('t1', 'ready');
    expect(store.getState().templates[0].status).toBe('ready');
    expect(store.getState().templates[0].updatedAt).not.toBe('2025-01-01T00:00:00.000Z');
    store.getState().deleteTemplate('t1');
    store.getState().deleteTemplate('missing');
    expect(stored().state.templates.map((template) => template.id)).toEqual(['t2']);
  });
});

describe('duplicating templates', () => {
  it('makes "Offer Copy" and then "Offer Copy 2", both drafts at the front', () => {
    const attachment = { id: 'a1', name: 'a.pdf', path: '/tmp/a.pdf', size: 3, contentType: 'application/pdf' };
    putStored([storedTemplate({ id: 't1', name: 'Offer', status: 'ready', mergeTags: ['{{firstName}}'], attachments: [attachment] })]);
    const store = createTemplateStore(keyValue);
    expect(store.getState().duplicateTemplate('t1')).toEqual({ success: true });
    expect(store.getState().duplicateTemplate('t1')).toEqual({ success: true });
    const [second, first, source] = store.getState().templates;
    expect([second.name, first.name, source.name]).toEqual(['Offer Copy 2', 'Offer Copy', 'Offer']);
    expect([second.status, first.status, source.status]).toEqual(['draft', 'draft', 'ready']);
    expect(new Set([second.id, first.id, source.id]).size).toBe(3);
    expect(first.mergeTags).toEqual(['{{firstName}}']);
    expect(first.attachments).toEqual([attachment]);
    expect(first.attachments[0]).not.toBe(source.attachments[0]);
    expect(first.createdAt).not.toBe(source.createdAt);
    expect(stored().state.templates).toHaveLength(3);
  });

  it('refuses an unknown id', () => {
    const store = createTemplateStore(keyValue);
    expect(store.getState().duplicateTemplate('missing')).toEqual({ success: false, message: TEMPLATE_MESSAGES.notFound });
  });
});

describe('loading stored templates', () => {
  it('migrates a version-2 template, fills the later fields and writes version 3 back at once', () => {
    putStored([{ id: 'legacy', name: 'Old', subject: 'Hi {{firstName}}', plainTextContent: 'Body', createdAt: '2024-01-01T00:00:00.000Z' }], 2);
    const store = createTemplateStore(keyValue);
    expect(store.getState().templates[0]).toEqual(
      storedTemplate({
        id: 'legacy',
        name: 'Old',
        subject: 'Hi {{firstName}}',
        plainTextContent: 'Body',
        mergeTags: ['{{firstName}}'],
        createdAt: '2024-01-01T00:00:00.000Z',
        updatedAt: '2024-01-01T00:00:00.000Z',
      }),
    );
    expect(stored()).toEqual({ state: { templates: store.getState().templates }, version: 3 });
    expect(keptAside()).toEqual([]);
  });

  it('cleans each entry field by field', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2025-02-02T00:00:00Z'));
    putStored([
      {
        id: '  ',
        name: ' ',
        subject: '',
        plainTextContent: '  ',
        htmlContent: ' <p>x</p> ',
        format: 'markdown',
        status: 'published',
        attachments: [
          { path: '/tmp/a.pdf', name: 'a.pdf' },
          { id: 'k', path: '/tmp/b.txt', name: 'b.txt', size: 5, contentType: 'text/plain' },
          { path: '/tmp/no-name' },
        ],
        senderDisplayNames: [' Sales ', 'Sales', ''],
        deliveryMode: 'pdf-attachment',
        purpose: 'cold-outreach',
        unsubscribeText: '  ',
        includeComplianceFooter: true,
        businessName: ' Acme ',
        postalAddress: '{{city}}',
      },
    ]);
    const store = createTemplateStore(keyValue);
    const [template] = store.getState().templates;
    expect(template).toMatchObject({
      name: 'Untitled template',
      subject: 'Untitled email',
      plainTextContent: 'Add your email content here.',
      htmlContent: '<p>x</p>',
      format: 'plain-text',
      status: 'draft',
      senderDisplayNames: ['Sales'],
      deliveryMode: 'pdf-attachment',
      purpose: 'cold-outreach',
      unsubscribeText: 'Unsubscribe from future emails',
      includeComplianceFooter: true,
      appendSenderSignature: false,
      businessName: 'Acme',
      mergeTags: ['{{city}}'],
      createdAt: '2025-02-02T00:00:00.000Z',
      updatedAt: '2025-02-02T00:00:00.000Z',
    });
    expect(template.id).toMatch(/^template-1738454400000-[0-9a-z]{0,6}$/);
    expect(template.attachments).toEqual([
      { id: expect.stringMatching(/^attachment-1738454400000-[0-9a-z]{0,5}$/), name: 'a.pdf', path: '/tmp/a.pdf', size: 0, contentType: 'application/octet-stream' },
      { id: 'k', name: 'b.txt', path: '/tmp/b.txt', size: 5, contentType: 'text/plain' },
    ]);
  });

  it('writes a cleaned version-3 state back, so a made-up id stays the same at the next start', () => {
    quiet();
    putStored([{ name: 'No id', subject: 'S', plainTextContent: 'P' }]);
    const first = createTemplateStore(keyValue).getState().templates[0].id;
    expect(stored().state.templates[0].id).toBe(first);
    expect(createTemplateStore(keyValue).getState().templates[0].id).toBe(first);
  });

  it('does not rewrite a clean stored state', () => {
    const text = putStored([storedTemplate({ extraField: 'kept' } as Partial<CampaignTemplate>)]);
    const write = vi.spyOn(Storage.prototype, 'setItem');
    const store = createTemplateStore(keyValue);
    expect(write).not.toHaveBeenCalled();
    expect(localStorage.getItem(TEMPLATE_STORAGE_KEY)).toBe(text);
    expect((store.getState().templates[0] as unknown as Record<string, unknown>).extraField).toBe('kept');
  });

  it('keeps the stored mergeTags list, and computes it without the sender names when absent', () => {
    putStored([
      storedTemplate({ id: 't1', name: 'A', mergeTags: ['{{kept}}', 3] as unknown as string[] }),
      { ...storedTemplate({ id: 't2', name: 'B', subject: '{{a}}', senderDisplayNames: ['{{b}}'] }), mergeTags: undefined },
    ]);
    const [first, second] = createTemplateStore(keyValue).getState().templates;
    expect(first.mergeTags).toEqual(['{{kept}}']);
    expect(second.mergeTags).toEqual(['{{a}}']);
    expect(keptAside()).toEqual([]);
  });
});

describe('stored values that cannot be read', () => {
  it('keeps a text that is not JSON aside, starts empty and never overwrites the kept copy', () => {
    quiet();
    localStorage.setItem(TEMPLATE_STORAGE_KEY, '{"state":{"templates":[');
    const store = createTemplateStore(keyValue);
    expect(store.getState().templates).toEqual([]);
    expect(keptAside()).toEqual(['{"state":{"templates":[']);
    expect(useStorageNoticeStore.getState().notices).toEqual([expect.objectContaining({ kind: 'kept-aside', storeKey: TEMPLATE_STORAGE_KEY })]);
    store.getState().addTemplate(templateInput());
    expect(stored().state.templates).toHaveLength(1);
    expect(keptAside()).toEqual(['{"state":{"templates":[']);
  });

  it.each([
    ['templates that are not a list', JSON.stringify({ state: { templates: { a: 1 } }, version: 3 })],
    ['a newer version', JSON.stringify({ state: { templates: [] }, version: 4 })],
    ['a state that is not an object', JSON.stringify({ state: [], version: 3 })],
  ])('keeps %s aside and starts empty', (_name, text) => {
    quiet();
    localStorage.setItem(TEMPLATE_STORAGE_KEY, text);
    const store = createTemplateStore(keyValue);
    expect(store.getState().templates).toEqual([]);
    expect(keptAside()).toEqual([text]);
  });

  it('drops entries that are not objects and repairs fields of the wrong type, keeping the original text aside', () => {
    quiet();
    const good = storedTemplate({ id: 'good', name: 'Good' });
    const text = putStored([good, 'oops', null, { ...storedTemplate({ id: 'bad', name: 'Bad' }), name: 42, includeComplianceFooter: 'yes' }]);
    const store = createTemplateStore(keyValue);
    expect(store.getState().templates.map((template) => [template.id, template.name, template.includeComplianceFooter])).toEqual([
      ['good', 'Good', false],
      ['bad', 'Untitled template', false],
    ]);
    expect(keptAside()).toEqual([text]);
    expect(stored().state.templates).toHaveLength(2);
    expect(useStorageNoticeStore.getState().notices[0]).toMatchObject({ kind: 'kept-aside', storeKey: TEMPLATE_STORAGE_KEY });
  });

  it.each([
    ['an attachment without a path', { attachments: [{ name: 'a.pdf' }] }],
    ['a sender name that is not text', { senderDisplayNames: ['Sales', 7] }],
    ['a list field that is not a list', { senderDisplayNames: 'Sales' }],
    ['an attachment size that is not a number', { attachments: [{ name: 'a.pdf', path: '/a.pdf', size: '12' }] }],
    ['a time that is not text', { createdAt: 12 }],
  ])('keeps the text aside for %s', (_name, fields) => {
    quiet();
    const text = putStored([{ ...storedTemplate(), ...fields }]);
    expect(createTemplateStore(keyValue).getState().templates).toHaveLength(1);
    expect(keptAside()).toEqual([text]);
  });

  it('holds back writes while the storage cannot be read, then replays them over what it reads', async () => {
    quiet();
    putStored([storedTemplate()]);
    const read = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('The storage is locked.', 'SecurityError');
    });
    const store = createTemplateStore(keyValue);
    read.mockRestore();
    expect(store.persist.loadState()).toBe('failed');
    store.getState().addTemplate(templateInput({ name: 'Meanwhile' }));
    expect(stored().state.templates.map((template) => template.name)).toEqual(['Welcome']);
    await store.persist.rehydrate();
    expect(store.getState().templates.map((template) => template.name)).toEqual(['Meanwhile', 'Welcome']);
    expect(stored().state.templates.map((template) => template.name)).toEqual(['Meanwhile', 'Welcome']);
  });
});

describe('in the database', () => {
  // A 2 MB image becomes a data URL of about 2.7 million characters: more than the key-value
  // storage's quota once it is in a template's HTML (and in the builder's library).
  const image = `data:image/png;base64,${'A'.repeat(2_700_000)}`;

  it('moves the templates of an older release out of localStorage and keeps a template beyond its quota', async () => {
    putStored([storedTemplate({ id: 'template-1-old', name: 'Legacy' })]);
    const store = createTemplateStore();
    await store.persist.whenHydrated();
    expect(store.getState().templates.map((template) => template.name)).toEqual(['Legacy']);
    expect(localStorage.getItem(TEMPLATE_STORAGE_KEY)).toBeNull();

    const input = templateInput({ name: 'With image', format: 'html', htmlContent: `<p>Hi</p><img src="${image}">` });
    await expect(saveTemplateChange(store, (state) => state.addTemplate(input))).resolves.toEqual({ success: true });
    const again = createTemplateStore();
    await again.persist.whenHydrated();
    expect(again.getState().templates.map((template) => template.name)).toEqual(['With image', 'Legacy']);
    expect(again.getState().templates[0].htmlContent).toContain(image);
    expect(localStorage.getItem(TEMPLATE_STORAGE_KEY)).toBeNull();
  });

  it('a refused write is answered as a failure and the change is taken back', async () => {
    quiet();
    const storage = createTemplateStorage();
    const store = createTemplateStore(templateDatabaseBackend(storage));
    await store.persist.whenHydrated();
    await saveTemplateChange(store, (state) => state.addTemplate(templateInput({ name: 'Kept' })));
    vi.spyOn(storage, 'commitParts').mockRejectedValue(new DOMException('The quota has been exceeded.', 'QuotaExceededError'));

    const added = await saveTemplateChange(store, (state) => state.addTemplate(templateInput({ name: 'Refused' })));
    expect(added).toEqual({ success: false, message: `${TEMPLATE_MESSAGES.notSaved} The quota has been exceeded.` });
    const kept = store.getState().templates[0];
    const updated = await saveTemplateChange(store, (state) => state.updateTemplate(kept.id, templateInput({ name: 'Kept', subject: 'Changed' })));
    expect(updated.success).toBe(false);
    expect(store.getState().templates.map((template) => [template.name, template.subject])).toEqual([['Kept', kept.subject]]);
    // A refusal of the store itself is answered as before, without waiting for the storage.
    await expect(saveTemplateChange(store, (state) => state.addTemplate(templateInput({ name: '' })))).resolves.toEqual({
      success: false,
      message: TEMPLATE_MESSAGES.nameRequired,
    });
  });
});
