// The counters of whole imports, from the text the user gives to what the store reports.
import { beforeEach, describe, expect, it } from 'vitest';
import { freshStorage } from '../../testing/storage';
import { createContactStore } from '../contactStore';
import { readContactCsv } from './csvParse';
import { pasteImportTotals, readPastedAddresses } from './paste';

const immediately = () => Promise.resolve();

async function csvRows(text: string) {
  const outcome = await readContactCsv(text, { pause: immediately });
  if (!outcome.ok) throw new Error(outcome.error);
  return outcome.rows;
}

function storeWithList() {
  const store = createContactStore();
  const created = store.getState().createList({ name: 'Leads', description: '', color: '' });
  if (!created.success) throw new Error(created.error);
  return { store, listId: created.list.id };
}

beforeEach(() => freshStorage());

const csv = [
  'Email,First Name,Tags',
  'ann@example.com,Ann,"vip, warm"',
  'ANN@example.com,Annie,',
  'not-an-address,X,',
  ',Empty,',
  'bo@example.com,Bo,',
  '"a,b@c.d",Comma,',
].join('\n');

describe('CSV import counters', () => {
  it.each([
    ['without a list', false, { imported: 3, duplicates: 1, invalid: 2, existingAddedToList: 0 }, { imported: 0, duplicates: 4, invalid: 2, existingAddedToList: 0 }],
    ['with a target list', true, { imported: 3, duplicates: 1, invalid: 2, existingAddedToList: 0 }, { imported: 0, duplicates: 4, invalid: 2, existingAddedToList: 0 }],
  ])('%s, then the same file again', async (_name, withList, first, repeat) => {
    const { store, listId } = storeWithList();
    const target = withList ? listId : null;
    const rows = await csvRows(csv);
    expect(store.getState().importContacts(rows, target, 'csv')).toEqual(first);
    const stored = store.getState().contacts;
    expect(stored.map((contact) => contact.email)).toEqual(['ann@example.com', 'bo@example.com', 'a,b@c.d']);
    expect(stored[0]).toMatchObject({ firstName: 'Ann', tags: ['vip', 'warm'], source: 'csv', listIds: withList ? [listId] : [] });
    expect(store.getState().importContacts(rows, target, 'csv')).toEqual(repeat);
    expect(store.getState().contacts).toBe(stored);
  });

  it('adds stored contacts outside the list to it once, then counts them as duplicates', async () => {
    const { store, listId } = storeWithList();
    store.getState().importContacts(await csvRows('email,city\nann@example.com,Pune\n'), null, 'csv');
    const rows = await csvRows('email,city\n Ann@Example.com ,Goa\nnew@example.com,Agra\n');
    expect(store.getState().importContacts(rows, listId, 'csv')).toEqual({ imported: 1, duplicates: 0, invalid: 0, existingAddedToList: 1 });
    const ann = store.getState().contacts.find((contact) => contact.email === 'ann@example.com');
    expect(ann).toMatchObject({ city: 'Pune', listIds: [listId] });
    expect(store.getState().importContacts(rows, listId, 'csv')).toEqual({ imported: 0, duplicates: 2, invalid: 0, existingAddedToList: 0 });
  });
});

describe('paste import counters', () => {
  const text = 'Ann@example.com\nann@example.com\na@x.io, b@x.io\n\n\nbo@example.com';

  it.each([
    ['without a list', false, { imported: 2, duplicates: 1, invalid: 1, existingAddedToList: 0 }, { imported: 0, duplicates: 3, invalid: 1, existingAddedToList: 0 }],
    ['with a target list', true, { imported: 2, duplicates: 1, invalid: 1, existingAddedToList: 0 }, { imported: 0, duplicates: 3, invalid: 1, existingAddedToList: 0 }],
  ])('%s, then the same text again', (_name, withList, first, repeat) => {
    const { store, listId } = storeWithList();
    const pasted = readPastedAddresses(text);
    const target = withList ? listId : null;
    expect(pasteImportTotals(store.getState().importContacts(pasted.rows, target, 'paste'), pasted)).toEqual(first);
    expect(store.getState().contacts.every((contact) => contact.source === 'paste')).toBe(true);
    expect(pasteImportTotals(store.getState().importContacts(pasted.rows, target, 'paste'), pasted)).toEqual(repeat);
  });

  it('reports stored addresses as duplicates without a list and as added to the list with one', () => {
    const { store, listId } = storeWithList();
    store.getState().importContacts([{ email: 'a@x.io' }, { email: 'b@x.io' }], null, 'csv');
    const pasted = readPastedAddresses('A@x.io\nb@x.io');
    expect(pasteImportTotals(store.getState().importContacts(pasted.rows, null, 'paste'), pasted)).toEqual({ imported: 0, duplicates: 2, invalid: 0, existingAddedToList: 0 });
    expect(pasteImportTotals(store.getState().importContacts(pasted.rows, listId, 'paste'), pasted)).toEqual({ imported: 0, duplicates: 0, invalid: 0, existingAddedToList: 2 });
    expect(store.getState().contacts.every((contact) => contact.source === 'csv' && contact.listIds.includes(listId))).toBe(true);
  });
});
