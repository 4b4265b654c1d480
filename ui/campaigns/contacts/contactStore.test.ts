import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keyValueStateStorage } from '../../platform/storage';
import { freshStorage } from '../../platform/storage/testing';
import { createContactStore } from './contactStore';
import { CONTACT_STORAGE_KEY, type ContactImportRow, type ContactInput } from './types';

const NOW = '2025-03-01T10:00:00.000Z';

function input(email: string, overrides: Partial<ContactInput> = {}): ContactInput {
  return { email, firstName: ' Ann ', lastName: 'Lee ', company: ' Acme', phone: '', jobTitle: '', country: 'IN', city: 'Pune', tags: [' vip ', 'VIP', 'vip', ''], listIds: ['list-1', 'list-1'], ...overrides };
}

function stored(): { state: { contacts: Array<Record<string, unknown>>; lists: unknown[] }; version: number } | null {
  return JSON.parse(window.localStorage.getItem(CONTACT_STORAGE_KEY) ?? 'null');
}

function storeWith(...emails: string[]) {
  const store = createContactStore();
  for (const email of emails) {
    const result = store.getState().addContact(input(email));
    if (!result.success) throw new Error(result.error);
  }
  return store;
}

beforeEach(() => {
  freshStorage();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('contacts', () => {
  it('addContact trims, lower-cases the address, cleans tags and list ids and puts the contact first', () => {
    const store = storeWith('first@example.com');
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
    expect(stored()).toEqual({ state: { contacts: store.getState().contacts, lists: [] }, version: 2 });
  });

  it.each([
    ['an empty address', '   ', 'Email address is required.'],
    ['an invalid address', 'ann@localhost', 'Enter a valid email address.'],
    ['an address that differs only in case and blanks', ' ANN@example.com ', 'A contact with this email already exists.'],
  ])('addContact refuses %s and writes nothing', (_case, email, error) => {
    const store = storeWith('ann@example.com');
    const write = vi.spyOn(keyValueStateStorage, 'setItem');
    const before = store.getState().contacts;
    expect(store.getState().addContact(input(email))).toEqual({ success: false, error });
    expect(store.getState().contacts).toBe(before);
    expect(write).not.toHaveBeenCalled();
  });

  it.each([
    ['keeps its own address', 'own', 'ann@example.com', { success: true }],
    ['takes another contact\'s address in other case', 'own', ' BEN@example.com', { success: false, error: 'Another contact already uses this email.' }],
    ['an unknown id with another contact\'s address', 'contact-nope', 'ben@example.com', { success: false, error: 'Another contact already uses this email.' }],
    ['an unknown id with a free address', 'contact-nope', 'new@example.com', { success: false, error: 'Contact could not be found.' }],
    ['an empty address', 'own', '', { success: false, error: 'Email address is required.' }],
    ['an invalid address', 'own', 'ann@', { success: false, error: 'Enter a valid email address.' }],
  ])('updateContact %s', (_case, which, email, expected) => {
    const store = storeWith('ann@example.com', 'ben@example.com');
    const ann = store.getState().contacts[1];
    store.getState().updateContactStatus(ann.id, 'unsubscribed');
    vi.setSystemTime(new Date('2025-03-02T00:00:00.000Z'));
    expect(store.getState().updateContact(which === 'own' ? ann.id : which, input(email, { firstName: 'Annie', tags: [] }))).toEqual(expected);
    if (expected.success) {
      expect(store.getState().contacts[1]).toMatchObject({ id: ann.id, firstName: 'Annie', tags: [], status: 'unsubscribed', source: 'manual', createdAt: NOW, updatedAt: '2025-03-02T00:00:00.000Z' });
    }
  });

  it('delete one, delete several, clear all: lists stay', () => {
    const store = storeWith('a@example.com', 'b@example.com', 'c@example.com', 'd@example.com');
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

  it('ids stay distinct when the random part repeats', () => {
    vi.spyOn(Math, 'random').mockReturnValueOnce(0.25).mockReturnValueOnce(0.25).mockReturnValue(0.5);
    const store = createContactStore();
    const result = store.getState().importContacts([{ email: 'a@example.com' }, { email: 'b@example.com' }]);
    expect(result.imported).toBe(2);
    const [first, second] = store.getState().contacts;
    expect(first.id).not.toBe(second.id);
  });
});

describe('mailbox marks and statuses', () => {
  it('markContactBouncedByEmail: the number changed; none for a blank address or no match, and nothing written', () => {
    const store = storeWith('ann@example.com');
    const write = vi.spyOn(keyValueStateStorage, 'setItem');
    expect(store.getState().markContactBouncedByEmail('  ')).toBe(0);
    expect(store.getState().markContactBouncedByEmail('nobody@example.com')).toBe(0);
    expect(write).not.toHaveBeenCalled();
    vi.setSystemTime(new Date('2025-03-03T00:00:00.000Z'));
    expect(store.getState().markContactBouncedByEmail(' ANN@example.com ')).toBe(1);
    expect(store.getState().contacts[0]).toMatchObject({ status: 'bounced', updatedAt: '2025-03-03T00:00:00.000Z' });
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('a reply blocks the contact; set active again it keeps the reply and the suppression reason', () => {
    const store = storeWith('ann@example.com');
    expect(store.getState().markContactRepliedByEmail('Ann@Example.com', { repliedAt: '2025-03-01T12:00:00.000Z', subject: ' Re: Hello ', preview: ' Sure. ' })).toBe(1);
    const id = store.getState().contacts[0].id;
    expect(store.getState().contacts[0]).toMatchObject({ status: 'blocked', hasReplied: true, lastRepliedAt: '2025-03-01T12:00:00.000Z', lastReplySubject: 'Re: Hello', lastReplyPreview: 'Sure.', suppressionReason: 'replied' });
    store.getState().markContactRepliedByEmail('ann@example.com', { repliedAt: '2025-03-02T12:00:00.000Z', subject: '', preview: '  ' });
    expect(store.getState().contacts[0]).not.toHaveProperty('lastReplySubject');
    expect(store.getState().contacts[0]).not.toHaveProperty('lastReplyPreview');
    store.getState().updateContactStatus(id, 'active');
    expect(store.getState().contacts[0]).toMatchObject({ status: 'active', hasReplied: true, suppressionReason: 'replied', lastRepliedAt: '2025-03-02T12:00:00.000Z' });
  });

  it('marks of a sync over many contacts keep every other contact the same object', () => {
    const store = createContactStore();
    store.getState().importContacts(Array.from({ length: 500 }, (_, index) => ({ email: `r${index}@example.com` })));
    const before = store.getState().contacts;
    for (let index = 0; index < 50; index += 1) store.getState().markContactBouncedByEmail(`r${index * 10}@example.com`);
    const after = store.getState().contacts;
    expect(after.filter((contact) => contact.status === 'bounced')).toHaveLength(50);
    expect(after.filter((contact, index) => contact === before[index])).toHaveLength(450);
  });
});

describe('lists', () => {
  it('createList trims, gives the default colour, refuses an existing name in other case; updateList to its own name in capitals succeeds', () => {
    const store = createContactStore();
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
  ])('updateList refuses %s', (_case, which, name, error) => {
    const store = createContactStore();
    store.getState().createList({ name: 'Alpha', description: '', color: '#111111' });
    store.getState().createList({ name: 'Beta', description: '', color: '#222222' });
    const id = which === 'list-b' ? store.getState().lists[0].id : which;
    expect(store.getState().updateList(id, { name, description: '', color: '' })).toEqual({ success: false, error });
  });

  it('adding to and removing from a list; deleting a list leaves its contacts', () => {
    const store = storeWith('a@example.com', 'b@example.com');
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
  it('without a list: counts new, repeated and invalid rows', () => {
    const store = createContactStore();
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

  it('with a list: a stored contact outside it joins it, unchanged otherwise; the same import again counts it a duplicate', () => {
    const store = storeWith('ann@example.com');
    const ann = store.getState().contacts[0];
    vi.setSystemTime(new Date('2025-03-04T00:00:00.000Z'));
    const rows: ContactImportRow[] = [{ email: 'ANN@example.com', firstName: 'Changed', tags: 'new' }, { email: 'ben@example.com', lastName: 'Bose' }, { email: '' }];
    expect(store.getState().importContacts(rows, 'list-9', 'paste')).toEqual({ imported: 1, duplicates: 0, invalid: 1, existingAddedToList: 1 });
    const [ben, annAfter] = store.getState().contacts;
    expect(ben).toMatchObject({ email: 'ben@example.com', lastName: 'Bose', listIds: ['list-9'], source: 'paste' });
    expect(annAfter).toEqual({ ...ann, listIds: ['list-1', 'list-9'], updatedAt: '2025-03-04T00:00:00.000Z' });
    expect(store.getState().importContacts(rows, 'list-9', 'paste')).toEqual({ imported: 0, duplicates: 2, invalid: 1, existingAddedToList: 0 });
  });

  it('puts the new contacts, in row order, before the earlier ones, and writes once', () => {
    const store = storeWith('old@example.com');
    const write = vi.spyOn(keyValueStateStorage, 'setItem');
    store.getState().importContacts([{ email: 'x@example.com' }, { email: 'y@example.com' }, { email: 'z@example.com' }]);
    expect(store.getState().contacts.map((contact) => contact.email)).toEqual(['x@example.com', 'y@example.com', 'z@example.com', 'old@example.com']);
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('an import in which every row is invalid or a duplicate writes nothing', () => {
    const store = storeWith('ann@example.com');
    const write = vi.spyOn(keyValueStateStorage, 'setItem');
    expect(store.getState().importContacts([{ email: 'ann@example.com' }, { firstName: 'No address' }, { email: 'bad@' }])).toEqual({ imported: 0, duplicates: 1, invalid: 2, existingAddedToList: 0 });
    expect(write).not.toHaveBeenCalled();
  });
});

describe('stored contacts', () => {
  it('a version 1 value loads with hasReplied false on every contact and is written back as version 2', () => {
    const contact = { id: 'contact-1-a', email: 'ann@example.com', firstName: 'Ann', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: [], status: 'active', source: 'csv', createdAt: NOW, updatedAt: NOW };
    window.localStorage.setItem(CONTACT_STORAGE_KEY, JSON.stringify({ state: { contacts: [contact, { ...contact, id: 'contact-2-b', email: 'ben@example.com', lastRepliedAt: NOW }] }, version: 1 }));
    const store = createContactStore();
    expect(store.getState().contacts.map((entry) => entry.hasReplied)).toEqual([false, false]);
    expect(store.getState().contacts[1].lastRepliedAt).toBe(NOW);
    expect(store.getState().lists).toEqual([]);
    expect(stored()).toMatchObject({ version: 2, state: { contacts: [{ hasReplied: false }, { hasReplied: false }], lists: [] } });
  });

  it('contacts and lists survive a restart', () => {
    const first = storeWith('ann@example.com');
    first.getState().createList({ name: 'Leads', description: '', color: '' });
    const second = createContactStore();
    expect(second.getState().contacts).toEqual(first.getState().contacts);
    expect(second.getState().lists).toEqual(first.getState().lists);
  });
});
