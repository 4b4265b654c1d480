import { describe, expect, it } from 'vitest';
import type { Contact, ContactList } from '../types';
import { allVisibleSelected, avatarLetter, contactFigures, emptyStateText, toggleAllVisible, viewName, visibleContacts } from './contactsView';

function contact(id: string, overrides: Partial<Contact> = {}): Contact {
  return {
    id, email: `${id}@example.com`, firstName: '', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '',
    tags: [], listIds: [], status: 'active', source: 'manual', hasReplied: false, createdAt: '', updatedAt: '', ...overrides,
  };
}

const lists: ContactList[] = [
  { id: 'list-a', name: 'Tech Leads', description: '', color: '#6F1D1B', createdAt: '', updatedAt: '' },
  { id: 'list-b', name: 'Pune', description: '', color: '#B98512', createdAt: '', updatedAt: '' },
];

const contacts = [
  contact('ann', { firstName: 'Ann', company: 'Acme', listIds: ['list-a'], tags: ['vip', 'warm lead'] }),
  contact('bo', { lastName: 'Lee', status: 'bounced', city: 'Pune', listIds: ['list-a', 'list-b'] }),
  contact('cy', { status: 'blocked' }),
  contact('di', { status: 'unsubscribed', jobTitle: 'CTO', country: 'India', listIds: ['list-b'] }),
];

const ids = (found: Contact[]) => found.map((item) => item.id);

describe('visible contacts', () => {
  it.each([
    ['every contact', 'all', 'all', '', ['ann', 'bo', 'cy', 'di']],
    ['contacts without a list', 'unassigned', 'all', '', ['cy']],
    ['a list', 'list-a', 'all', '', ['ann', 'bo']],
    ['a list and a status', 'list-a', 'bounced', '', ['bo']],
    ['a list without blocked contacts', 'list-a', 'blocked', '', []],
    ['a list name no other field holds', 'all', 'all', 'tech', ['ann', 'bo']],
    ['a list name that is also a city', 'all', 'all', 'pune', ['bo', 'di']],
    ['the status value', 'all', 'all', 'BOUNCED', ['bo']],
    ['a tag with a blank', 'all', 'all', 'warm lead', ['ann']],
    ['tags joined by blanks', 'all', 'all', 'vip warm', ['ann']],
    ['the job title and country', 'all', 'all', ' india ', ['di']],
    ['the address', 'all', 'all', 'CY@', ['cy']],
    ['nothing', 'all', 'all', 'zzz', []],
  ])('%s', (_name, view, status, search, expected) => {
    expect(ids(visibleContacts(contacts, lists, view, status as never, search))).toEqual(expected);
  });
});

describe('figures and names', () => {
  it('counts active, suppressed, unassigned and each list whatever the status', () => {
    const figures = contactFigures(contacts);
    expect({ ...figures, perList: Object.fromEntries(figures.perList) }).toEqual({
      total: 4, active: 1, suppressed: 3, unassigned: 1, perList: { 'list-a': 2, 'list-b': 2 },
    });
  });

  it.each([
    ['all', 'All contacts'],
    ['unassigned', 'Unassigned contacts'],
    ['list-b', 'Pune'],
    ['list-gone', 'Contacts'],
  ])('view %s is named %s', (view, name) => {
    expect(viewName(view, lists)).toBe(name);
  });

  it.each([
    [{ firstName: 'émile', email: 'x@y.io' }, 'É'],
    [{ firstName: '', email: 'zed@y.io' }, 'Z'],
    [{ firstName: '', email: '' }, '?'],
  ])('avatar of %j is %s', (fields, letter) => {
    expect(avatarLetter(contact('x', fields))).toBe(letter);
  });

  it.each([
    [0, 'x', 'blocked', 'all', 'Add your first contact'],
    [3, ' x ', 'blocked', 'all', 'No contacts match your search'],
    [3, '  ', 'blocked', 'list-a', 'No blocked contacts'],
    [3, '', 'all', 'unassigned', 'No unassigned contacts'],
    [3, '', 'all', 'list-a', 'This list has no contacts'],
  ])('empty state for %i contacts, search %j, status %s, view %s', (total, search, status, view, title) => {
    expect(emptyStateText(total, search, status as never, view).title).toBe(title);
  });

  it('names the chosen status in the empty-state text', () => {
    expect(emptyStateText(3, '', 'unsubscribed', 'all').text).toBe(
      'No contacts in the current audience have unsubscribed status. Choose another status or show all statuses.',
    );
  });
});

describe('selection', () => {
  it('the header box clears only the visible contacts when all are selected, and adds them otherwise', () => {
    const visible = [contacts[0], contacts[1]];
    const some = new Set(['ann', 'cy']);
    expect(allVisibleSelected(visible, some)).toBe(false);
    const all = toggleAllVisible(visible, some);
    expect([...all].sort()).toEqual(['ann', 'bo', 'cy']);
    expect(allVisibleSelected(visible, all)).toBe(true);
    expect([...toggleAllVisible(visible, all)]).toEqual(['cy']);
    expect(allVisibleSelected([], new Set())).toBe(false);
  });
});
