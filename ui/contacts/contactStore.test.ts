import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStorageNoticeStore } from '../platform/storage';
import { databaseEntries, freshStorage, putDatabaseEntry } from '../testing/storage';
import { contactDatabaseBackend, createContactStore } from './contactStore';
import { contactStorage, createContactStorage } from './contactStorage';
import { CONTACT_STORAGE_KEY, type ContactImportRow, type ContactInput } from './types';

const NOW = '2025-03-01T10:00:00.000Z';
const KEY = CONTACT_STORAGE_KEY;

function input(email: string, overrides: Partial<ContactInput> = {}): ContactInput {
  return { email, firstName: ' Ann ', lastName: 'Lee ', company: ' Acme', phone: '', jobTitle: '', country: 'IN', city: 'Pune', tags: [' vip ', 'VIP', 'vip', ''], listIds: ['list-1', 'list-1'], ...overrides };
}

interface StoredValue {
  state: { contacts: Array<Record<string, unknown>>; lists: unknown[] };
  version: number;
}

// What the database holds under the store's key, put back together: the manifest's parts in order
// (the whole-state form, as moved over from localStorage, as it is).
async function stored(): Promise<StoredValue | null> {
  const entries = await databaseEntries();
  const head = entries.get(KEY);
  if (typeof head !== 'string') return null;
  const parsed = JSON.parse(head);
  if ('state' in parsed) return parsed;
  const contacts: Array<Record<string, unknown>> = [];
  let lists: unknown[] = [];
  for (const name of parsed.parts as string[]) {
    const value = JSON.parse(entries.get(name) as string);
    if (name === `${KEY}/lists`) lists = value;
    else contacts.push(...value);
  }
  return { state: { contacts, lists }, version: parsed.version };
}

// Each batch the store commits: whether it rewrites the manifest, and the parts it puts and removes.
function spyOnWrites() {
  const batches: Array<{ head: boolean; put: string[]; remove: string[] }> = [];
  const original = contactStorage.commitParts;
  vi.spyOn(contactStorage, 'commitParts').mockImplementation((key, batch) => {
    const short = (name: string) => name.slice(KEY.length + 1);
    batches.push({ head: batch.head !== null, put: batch.put.map(([name]) => short(name)), remove: batch.remove.map(short) });
    return original(key, batch);
  });
  return batches;
}

async function newStore(chunkSize?: number) {
  const store = createContactStore(contactDatabaseBackend(contactStorage, chunkSize));
  await store.persist.whenHydrated();
  return store;
}

async function storeWith(...emails: string[]) {
  const store = await newStore();
  for (const email of emails) {
    const result = store.getState().addContact(input(email));
    if (!result.success) throw new Error(result.error);
  }
  await store.persist.flush();
  return store;
}

beforeEach(() => {
  freshStorage();
  useStorageNoticeStore.setState({ notices: [] });
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('contacts', () => {
  it('addContact trims, lower-cases the address, cleans tags and list ids and puts the contact first', async () => {
    const store = await storeWith('first@example.com');
    const result = store.getState().addContact(input('  Ann.Lee@Example.COM '));
    expect(result.success).toBe(true);
    const [contact, older] = store.getState().contacts;
    expect(contact).toEqual({
      id: expect.stringMatching(/^contact-\d+-[0-9a-z]{0,7}$/),
      email: 'ann.lee@example.com', firstName: 'Ann', lastName: 'Lee', company: 'Acme', phone: '', jobTitle: '', country: 'IN', city: 'Pune',
      tags: ['vip', 'VIP'], listIds: ['list-1'], status: 'active', source: 'manual', hasReplied: false, createdAt: NOW, updatedAt: NOW,
    });
    expect(result.success && result.contact).toEqual(contact);
    expect(older.email).toBe('first@example.com');
    await store.persist.flush();
    expect(await stored()).toEqual({ state: { contacts: store.getState().contacts, lists: [] }, version: 2 });
  });

  it.each([
    ['an empty address', '   ', 'Email address is required.'],
    ['an invalid address', 'ann@localhost', 'Enter a valid email address.'],
    ['an address that differs only in case and blanks', ' ANN@example.com ', 'A contact with this email already exists.'],
  ])('addContact refuses %s and writes nothing', async (_case, email, error) => {
    const store = await storeWith('ann@example.com');
    const writes = spyOnWrites();
    const before = store.getState().contacts;
    expect(store.getState().addContact(input(email))).toEqual({ success: false, error });
    await store.persist.flush();
    expect(store.getState().contacts).toBe(before);
    expect(writes).toEqual([]);
  });

  it.each([
    ['keeps its own address', 'own', 'ann@example.com', { success: true }],
    ['takes another contact\'s address in other case', 'own', ' BEN@example.com', { success: false, error: 'Another contact already uses this email.' }],
    ['an unknown id with another contact\'s address', 'contact-nope', 'ben@example.com', { success: false, error: 'Another contact already uses this email.' }],
    ['an unknown id with a free address', 'contact-nope', 'new@example.com', { success: false, error: 'Contact could not be found.' }],
    ['an empty address', 'own', '', { success: false, error: 'Email address is required.' }],
    ['an invalid address', 'own', 'ann@', { success: false, error: 'Enter a valid email address.' }],
  ])('updateContact %s', async (_case, which, email, expected) => {
    const store = await storeWith('ann@example.com', 'ben@example.com');
    const ann = store.getState().contacts[1];
    store.getState().updateContactStatus(ann.id, 'unsubscribed');
    vi.setSystemTime(new Date('2025-03-02T00:00:00.000Z'));
    expect(store.getState().updateContact(which === 'own' ? ann.id : which, input(email, { firstName: 'Annie', tags: [] }))).toEqual(expected);
    if (expected.success) {
      expect(store.getState().contacts[1]).toMatchObject({ id: ann.id, firstName: 'Annie', tags: [], status: 'unsubscribed', source: 'manual', createdAt: NOW, updatedAt: '2025-03-02T00:00:00.000Z' });
    }
  });

  it('delete one, delete several, clear all: lists stay', async () => {
    const store = await storeWith('a@example.com', 'b@example.com', 'c@example.com', 'd@example.com');
    store.getState().createList({ name: 'Leads', description: '', color: '' });
    const [d, c, b] = store.getState().contacts;
    store.getState().deleteContact(d.id);
    store.getState().deleteContact('contact-nope');
    store.getState().deleteContacts([c.id, b.id, 'contact-nope']);
    expect(store.getState().contacts.map((contact) => contact.email)).toEqual(['a@example.com']);
    store.getState().clearAllContacts();
    expect(store.getState().contacts).toEqual([]);
    expect(store.getState().lists).toHaveLength(1);
  });

  it('ids stay distinct when the random part repeats', async () => {
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.25).mockReturnValueOnce(0.25).mockReturnValue(0.5);
    const store = await newStore();
    const result = store.getState().importContacts([{ email: 'a@example.com' }, { email: 'b@example.com' }]);
    expect(result.imported).toBe(2);
    const [first, second] = store.getState().contacts;
    expect(first.id).not.toBe(second.id);
  });
});

describe('mailbox marks and statuses', () => {
  it('markContactBouncedByEmail: the number changed; none for a blank address or no match, and nothing written', async () => {
    const store = await storeWith('ann@example.com');
    const writes = spyOnWrites();
    expect(store.getState().markContactBouncedByEmail('  ')).toBe(0);
    expect(store.getState().markContactBouncedByEmail('nobody@example.com')).toBe(0);
    await store.persist.flush();
    expect(writes).toEqual([]);
    vi.setSystemTime(new Date('2025-03-03T00:00:00.000Z'));
    expect(store.getState().markContactBouncedByEmail(' ANN@example.com ')).toBe(1);
    expect(store.getState().contacts[0]).toMatchObject({ status: 'bounced', updatedAt: '2025-03-03T00:00:00.000Z' });
    await store.persist.flush();
    expect(writes).toEqual([{ head: false, put: ['chunk-0'], remove: [] }]);
    expect((await stored())?.state.contacts[0]).toMatchObject({ status: 'bounced' });
  });

  it('a reply blocks the contact; set active again it keeps the reply and the suppression reason', async () => {
    const store = await storeWith('ann@example.com');
    expect(store.getState().markContactRepliedByEmail('Ann@Example.com', { repliedAt: '2025-03-01T12:00:00.000Z', subject: ' Re: Hello ', preview: ' Sure. ' })).toBe(1);
    const id = store.getState().contacts[0].id;
    expect(store.getState().contacts[0]).toMatchObject({ status: 'blocked', hasReplied: true, lastRepliedAt: '2025-03-01T12:00:00.000Z', lastReplySubject: 'Re: Hello', lastReplyPreview: 'Sure.', suppressionReason: 'replied' });
    store.getState().markContactRepliedByEmail('ann@example.com', { repliedAt: '2025-03-02T12:00:00.000Z', subject: '', preview: '  ' });
    expect(store.getState().contacts[0]).not.toHaveProperty('lastReplySubject');
    expect(store.getState().contacts[0]).not.toHaveProperty('lastReplyPreview');
    store.getState().updateContactStatus(id, 'active');
    expect(store.getState().contacts[0]).toMatchObject({ status: 'active', hasReplied: true, suppressionReason: 'replied', lastRepliedAt: '2025-03-02T12:00:00.000Z' });
  });

  it('marks of a sync over many contacts keep every other contact the same object', async () => {
    const store = await newStore();
    store.getState().importContacts(Array.from({ length: 500 }, (_, index) => ({ email: `r${index}@example.com` })));
    const before = store.getState().contacts;
    for (let index = 0; index < 50; index += 1) store.getState().markContactBouncedByEmail(`r${index * 10}@example.com`);
    const after = store.getState().contacts;
    expect(after.filter((contact) => contact.status === 'bounced')).toHaveLength(50);
    expect(after.filter((contact, index) => contact === before[index])).toHaveLength(450);
  });
});

describe('lists', () => {
  it('createList trims, gives the default colour, refuses an existing name in other case; updateList to its own name in capitals succeeds', async () => {
    const store = await newStore();
    const created = store.getState().createList({ name: '  Leads ', description: ' Warm ', color: '' });
    expect(created).toEqual({ success: true, list: { id: expect.stringMatching(/^list-\d+-[0-9a-z]{0,7}$/), name: 'Leads', description: 'Warm', color: '#6F1D1B', createdAt: NOW, updatedAt: NOW } });
    expect(store.getState().createList({ name: ' LEADS ', description: '', color: '' })).toEqual({ success: false, error: 'A list with this name already exists.' });
    expect(store.getState().createList({ name: '  ', description: '', color: '' })).toEqual({ success: false, error: 'List name is required.' });
    const id = created.success ? created.list.id : '';
    expect(store.getState().updateList(id, { name: 'LEADS', description: 'x', color: '' })).toEqual({ success: true });
    expect(store.getState().lists[0]).toMatchObject({ name: 'LEADS', description: 'x', color: '#6F1D1B' });
  });

  it.each([
    ['an empty name', 'list-b', ' ', 'List name is required.'],
    ['another list\'s name', 'list-b', 'alpha', 'Another list already uses this name.'],
    ['an unknown id', 'list-nope', 'Gamma', 'Contact list could not be found.'],
  ])('updateList refuses %s', async (_case, which, name, error) => {
    const store = await newStore();
    store.getState().createList({ name: 'Alpha', description: '', color: '#111111' });
    store.getState().createList({ name: 'Beta', description: '', color: '#222222' });
    const id = which === 'list-b' ? store.getState().lists[0].id : which;
    expect(store.getState().updateList(id, { name, description: '', color: '' })).toEqual({ success: false, error });
  });

  it('adding to and removing from a list; deleting a list leaves its contacts', async () => {
    const store = await storeWith('a@example.com', 'b@example.com');
    const listResult = store.getState().createList({ name: 'Leads', description: '', color: '' });
    const listId = listResult.success ? listResult.list.id : '';
    const [b, a] = store.getState().contacts;
    store.getState().addContactsToList([a.id, b.id, a.id], listId);
    expect(store.getState().contacts.map((contact) => contact.listIds)).toEqual([['list-1', listId], ['list-1', listId]]);
    store.getState().removeContactsFromList([b.id], listId);
    expect(store.getState().contacts.map((contact) => contact.listIds)).toEqual([['list-1'], ['list-1', listId]]);
    vi.setSystemTime(new Date('2025-03-05T00:00:00.000Z'));
    store.getState().deleteList(listId);
    expect(store.getState().lists).toEqual([]);
    expect(store.getState().contacts.map((contact) => [contact.email, contact.listIds, contact.updatedAt])).toEqual([
      ['b@example.com', ['list-1'], NOW],
      ['a@example.com', ['list-1'], '2025-03-05T00:00:00.000Z'],
    ]);
  });
});

describe('importContacts', () => {
  it('without a list: counts new, repeated and invalid rows', async () => {
    const store = await newStore();
    const rows: ContactImportRow[] = [
      { email: ' Ann@Example.com ', firstName: ' Ann ', tags: 'vip; lead|vip' },
      { email: 'ann@example.COM', firstName: 'Second' },
      { email: 'not-an-address' },
    ];
    expect(store.getState().importContacts(rows)).toEqual({ imported: 1, duplicates: 1, invalid: 1, existingAddedToList: 0 });
    expect(store.getState().contacts).toEqual([
      expect.objectContaining({ email: 'ann@example.com', firstName: 'Ann', lastName: '', tags: ['vip', 'lead'], listIds: [], status: 'active', source: 'csv', hasReplied: false }),
    ]);
  });

  it('with a list: a stored contact outside it joins it, unchanged otherwise; the same import again counts it a duplicate', async () => {
    const store = await storeWith('ann@example.com');
    const ann = store.getState().contacts[0];
    vi.setSystemTime(new Date('2025-03-04T00:00:00.000Z'));
    const rows: ContactImportRow[] = [{ email: 'ANN@example.com', firstName: 'Changed', tags: 'new' }, { email: 'ben@example.com', lastName: 'Bose' }, { email: '' }];
    expect(store.getState().importContacts(rows, 'list-9', 'paste')).toEqual({ imported: 1, duplicates: 0, invalid: 1, existingAddedToList: 1 });
    const [ben, annAfter] = store.getState().contacts;
    expect(ben).toMatchObject({ email: 'ben@example.com', lastName: 'Bose', listIds: ['list-9'], source: 'paste' });
    expect(annAfter).toEqual({ ...ann, listIds: ['list-1', 'list-9'], updatedAt: '2025-03-04T00:00:00.000Z' });
    expect(store.getState().importContacts(rows, 'list-9', 'paste')).toEqual({ imported: 0, duplicates: 2, invalid: 1, existingAddedToList: 0 });
  });

  it('puts the new contacts, in row order, before the earlier ones, and writes once', async () => {
    const store = await storeWith('old@example.com');
    const writes = spyOnWrites();
    store.getState().importContacts([{ email: 'x@example.com' }, { email: 'y@example.com' }, { email: 'z@example.com' }]);
    expect(store.getState().contacts.map((contact) => contact.email)).toEqual(['x@example.com', 'y@example.com', 'z@example.com', 'old@example.com']);
    await store.persist.flush();
    expect(writes).toHaveLength(1);
    expect((await stored())?.state.contacts.map((contact) => contact.email)).toEqual(['x@example.com', 'y@example.com', 'z@example.com', 'old@example.com']);
  });

  it('an import in which every row is invalid or a duplicate writes nothing', async () => {
    const store = await storeWith('ann@example.com');
    const writes = spyOnWrites();
    expect(store.getState().importContacts([{ email: 'ann@example.com' }, { firstName: 'No address' }, { email: 'bad@' }])).toEqual({ imported: 0, duplicates: 1, invalid: 2, existingAddedToList: 0 });
    await store.persist.flush();
    expect(writes).toEqual([]);
  });
});

describe('bulk status change', () => {
  it('updateContactsStatus changes every named contact at once, keeps reply fields, ignores unknown ids and saves once', async () => {
    const store = await storeWith('a@example.com', 'b@example.com', 'c@example.com');
    store.getState().markContactRepliedByEmail('a@example.com', { repliedAt: NOW, subject: 'Re', preview: 'Yes' });
    await store.persist.flush();
    const [c, b, a] = store.getState().contacts;
    const writes = spyOnWrites();
    vi.setSystemTime(new Date('2025-03-06T00:00:00.000Z'));
    store.getState().updateContactsStatus([a.id, b.id, 'contact-nope'], 'unsubscribed');
    expect(store.getState().contacts.map((contact) => [contact.email, contact.status])).toEqual([
      ['c@example.com', 'active'],
      ['b@example.com', 'unsubscribed'],
      ['a@example.com', 'unsubscribed'],
    ]);
    expect(store.getState().contacts[0]).toBe(c);
    expect(store.getState().contacts[2]).toMatchObject({ hasReplied: true, suppressionReason: 'replied', updatedAt: '2025-03-06T00:00:00.000Z' });
    store.getState().updateContactsStatus(['contact-nope'], 'blocked');
    await store.persist.flush();
    expect(writes).toHaveLength(1);
  });
});

describe('stored contacts', () => {
  const legacyContact = { id: 'contact-1-a', email: 'ann@example.com', firstName: 'Ann', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: [], status: 'active', source: 'csv', createdAt: NOW, updatedAt: NOW };

  it('a version 1 value left in localStorage is moved to the database, migrated and written back as version 2', async () => {
    window.localStorage.setItem(KEY, JSON.stringify({ state: { contacts: [legacyContact, { ...legacyContact, id: 'contact-2-b', email: 'ben@example.com', lastRepliedAt: NOW }] }, version: 1 }));
    const store = await newStore();
    expect(store.getState().contacts.map((entry) => entry.hasReplied)).toEqual([false, false]);
    expect(store.getState().contacts[1].lastRepliedAt).toBe(NOW);
    expect(store.getState().lists).toEqual([]);
    await store.persist.flush();
    expect(window.localStorage.getItem(KEY)).toBeNull();
    expect(await stored()).toMatchObject({ version: 2, state: { contacts: [{ hasReplied: false }, { hasReplied: false }], lists: [] } });
  });

  it('a version 2 value in localStorage loads as it is and leaves localStorage', async () => {
    const list = { id: 'list-1-a', name: 'Leads', description: '', color: '#6F1D1B', createdAt: NOW, updatedAt: NOW };
    const state = { contacts: [{ ...legacyContact, listIds: ['list-1-a'], hasReplied: false }], lists: [list] };
    window.localStorage.setItem(KEY, JSON.stringify({ state, version: 2 }));
    const store = await newStore();
    expect({ contacts: store.getState().contacts, lists: store.getState().lists }).toEqual(state);
    expect(window.localStorage.getItem(KEY)).toBeNull();
    expect(await stored()).toEqual({ state, version: 2 });
    expect(useStorageNoticeStore.getState().notices).toEqual([]);
  });

  it('an unreadable localStorage value is kept aside in the database, the user is told, and the store starts empty', async () => {
    window.localStorage.setItem(KEY, '{"state": {"contacts": [');
    const store = await newStore();
    expect(store.getState().contacts).toEqual([]);
    const entries = await databaseEntries();
    const aside = [...entries.keys()].filter((key) => key.startsWith(`${KEY}:kept-aside:`));
    expect(aside).toHaveLength(1);
    expect(JSON.parse(entries.get(aside[0]) as string)).toEqual({ entries: { [KEY]: '{"state": {"contacts": [' } });
    expect(window.localStorage.getItem(KEY)).toBeNull();
    expect(useStorageNoticeStore.getState().notices).toEqual([expect.objectContaining({ storeKey: KEY, kind: 'kept-aside' })]);
    store.getState().addContact(input('new@example.com'));
    await store.persist.flush();
    expect((await databaseEntries()).get(aside[0])).toBeDefined();
  });

  it('contacts and lists survive a restart', async () => {
    const first = await storeWith('ann@example.com');
    first.getState().createList({ name: 'Leads', description: '', color: '' });
    await first.persist.flush();
    const second = await newStore();
    expect(second.getState().contacts).toEqual(first.getState().contacts);
    expect(second.getState().lists).toEqual(first.getState().lists);
  });

  it('keeps contacts in chunks counted from the oldest, so a change writes only the chunks it touched', async () => {
    const store = await newStore(100);
    const writes = spyOnWrites();
    store.getState().importContacts(Array.from({ length: 250 }, (_, index) => ({ email: `p${index}@example.com` })));
    await store.persist.flush();
    expect(writes).toEqual([{ head: true, put: ['lists', 'chunk-2', 'chunk-1', 'chunk-0'], remove: [] }]);
    const chunks = await databaseEntries();
    expect(JSON.parse(chunks.get(`${KEY}/chunk-2`) as string)).toHaveLength(50);
    expect(JSON.parse(chunks.get(`${KEY}/chunk-0`) as string)[99].email).toBe('p249@example.com');

    const cases: Array<[string, () => void, { head: boolean; put: string[]; remove: string[] }]> = [
      ['one new contact: the front chunk', () => store.getState().addContact(input('new@example.com')), { head: false, put: ['chunk-2'], remove: [] }],
      ['a status change of the oldest contact: its chunk', () => store.getState().updateContactStatus(store.getState().contacts.at(-1)!.id, 'blocked'), { head: false, put: ['chunk-0'], remove: [] }],
      ['a new list: the lists only', () => store.getState().createList({ name: 'Leads', description: '', color: '' }), { head: false, put: ['lists'], remove: [] }],
      ['deleting the 51 newest: the front chunk goes', () => store.getState().deleteContacts(store.getState().contacts.slice(0, 51).map((contact) => contact.id)), { head: true, put: [], remove: ['chunk-2'] }],
    ];
    for (const [name, change, expected] of cases) {
      writes.length = 0;
      change();
      await store.persist.flush();
      expect(writes, name).toEqual([expected]);
    }
    const restarted = await newStore(100);
    expect(restarted.getState().contacts).toEqual(store.getState().contacts);
    expect(restarted.getState().contacts).toHaveLength(200);
    expect(restarted.getState().contacts.at(-1)).toMatchObject({ email: 'p249@example.com', status: 'blocked' });
    expect(restarted.getState().lists.map((list) => list.name)).toEqual(['Leads']);
  });

  it('a stored chunk that cannot be read is kept aside; the other contacts load and the next save drops it', async () => {
    const store = await newStore(2);
    store.getState().importContacts([{ email: 'a@example.com' }, { email: 'b@example.com' }, { email: 'c@example.com' }, { email: 'd@example.com' }]);
    await store.persist.flush();
    await putDatabaseEntry(`${KEY}/chunk-1`, '[{"id": ');
    const restarted = await newStore(2);
    expect(restarted.getState().contacts.map((contact) => contact.email)).toEqual(['c@example.com', 'd@example.com']);
    await restarted.persist.flush();
    const entries = await databaseEntries();
    const aside = [...entries.keys()].filter((key) => key.startsWith(`${KEY}/chunk-1:kept-aside:`) || key.startsWith(`${KEY}:kept-aside:`));
    expect(aside.map((key) => entries.get(key))).toContain('[{"id": ');
    expect(useStorageNoticeStore.getState().notices).toEqual([expect.objectContaining({ storeKey: KEY, kind: 'kept-aside' })]);
    expect((await stored())?.state.contacts.map((contact) => contact.email)).toEqual(['c@example.com', 'd@example.com']);
  });

  it('a change made while the contacts load is applied over the loaded ones, not over an empty store', async () => {
    const first = await storeWith('ann@example.com');
    const annId = first.getState().contacts[0].id;
    const second = createContactStore(contactDatabaseBackend());
    expect(second.persist.hasHydrated()).toBe(false);
    second.getState().updateContactsStatus([annId], 'bounced');
    second.getState().importContacts([{ email: 'ann@example.com' }, { email: 'ben@example.com' }]);
    await second.persist.whenHydrated();
    await second.persist.flush();
    expect(second.getState().contacts.map((contact) => [contact.email, contact.status])).toEqual([
      ['ben@example.com', 'active'],
      ['ann@example.com', 'bounced'],
    ]);
    expect((await stored())?.state.contacts).toEqual(second.getState().contacts);
  });
});

describe('moving contacts out of localStorage', () => {
  it('a failed copy into the database keeps the value in localStorage and holds changes back until a load succeeds', async () => {
    const state = { contacts: [{ id: 'contact-1-a', email: 'ann@example.com', firstName: 'Ann', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: [], status: 'active', source: 'csv', hasReplied: false, createdAt: NOW, updatedAt: NOW }], lists: [] };
    const legacy = JSON.stringify({ state, version: 2 });
    window.localStorage.setItem(KEY, legacy);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const put = vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementationOnce(() => {
      throw new DOMException('The disk is full.', 'QuotaExceededError');
    });
    const store = createContactStore(contactDatabaseBackend());
    await vi.waitFor(() => expect(store.persist.loadState()).toBe('failed'));
    expect(useStorageNoticeStore.getState().notices).toEqual([expect.objectContaining({ storeKey: KEY, kind: 'read-failed' })]);
    store.getState().addContact(input('ben@example.com'));
    expect(window.localStorage.getItem(KEY)).toBe(legacy);
    expect(await stored()).toBeNull();

    put.mockRestore();
    await store.persist.rehydrate();
    await store.persist.flush();
    expect(store.getState().contacts.map((contact) => contact.email)).toEqual(['ben@example.com', 'ann@example.com']);
    expect((await stored())?.state.contacts.map((contact) => contact.email)).toEqual(['ben@example.com', 'ann@example.com']);
    expect(window.localStorage.getItem(KEY)).toBeNull();
    expect(useStorageNoticeStore.getState().notices).toEqual([]);
  });
});

describe('storage keys', () => {
  it('a store on another adapter keeps its contacts under that adapter\'s key only', async () => {
    const other = createContactStore(contactDatabaseBackend(createContactStorage('velmora-contact-other')));
    await other.persist.whenHydrated();
    other.getState().addContact(input('other@example.com'));
    await other.persist.flush();
    const keys = [...(await databaseEntries()).keys()];
    expect(keys.every((key) => key.startsWith('velmora-contact-other'))).toBe(true);
    expect((await newStore()).getState().contacts).toEqual([]);
  });
});
