import { describe, expect, it } from 'vitest';
import { createListNamed, LIST_NAME_NEEDED, LIST_NOT_CREATED } from './newList';
import type { ContactList } from '../types';

const list: ContactList = { id: 'list-1-a', name: 'Leads', description: '', color: '#6F1D1B', createdAt: '', updatedAt: '' };

describe('creating a list from a dialog', () => {
  it('trims the name and hands back the new list', async () => {
    const names: string[] = [];
    const outcome = await createListNamed('  Leads ', (name) => {
      names.push(name);
      return { success: true, list };
    });
    expect(outcome).toEqual({ ok: true, list });
    expect(names).toEqual(['Leads']);
  });

  it.each([
    ['a blank name', '   ', () => ({ success: true as const, list }), LIST_NAME_NEEDED],
    ['a refusal with its text', 'Leads', () => ({ success: false as const, error: 'A list with this name already exists.' }), 'A list with this name already exists.'],
    ['a refusal without text', 'Leads', () => ({ success: false as const, error: '' }), LIST_NOT_CREATED],
    ['a thrown failure with a message', 'Leads', () => { throw new Error('Storage is full.'); }, 'Storage is full.'],
    ['a thrown failure without a message', 'Leads', () => { throw 'boom'; }, LIST_NOT_CREATED],
    ['a rejected promise', 'Leads', () => Promise.reject(new Error('Rejected.')), 'Rejected.'],
  ])('reports %s', async (_name, name, create, error) => {
    expect(await createListNamed(name, create)).toEqual({ ok: false, error });
  });
});
