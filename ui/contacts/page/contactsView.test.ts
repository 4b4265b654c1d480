import { describe, expect, it } from 'vitest';
import type { Contact, ContactList } from '../types';
import { allVisibleSelected, avatarLetter, contactFigures, createContactSearch, emptyStateText, toggleAllVisible, viewName, visibleContacts } from './contactsView';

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
    ['list names joined by blanks', 'all', 'all', 'tech leads pune', ['bo']],
    ['no text across two fields', 'all', 'all', 'annacme', []],
    ['no text across two contacts', 'all', 'all', 'leadsbo', []],
    ['a text with a control character', 'all', 'all', 'ann\u0000', []],
    ['a search in a list narrowed by status', 'list-b', 'unsubscribed', 'ind', ['di']],
    ['nothing', 'all', 'all', 'zzz', []],
  ])('%s', (_name, view, status, search, expected) => {
    expect(ids(visibleContacts(contacts, lists, view, status as never, search))).toEqual(expected);
  });
});

// The rule of the page written out plainly, as the oracle for the searches that keep texts between calls.
function plainSearch(all: readonly Contact[], lists: readonly ContactList[], view: string, status: string, search: string): Contact[] {
  const wanted = search.trim().toLowerCase();
  const names = new Map(lists.map((list) => [list.id, list.name]));
  return all.filter((item) => {
    if (view === 'unassigned' ? item.listIds.length > 0 : view !== 'all' && !item.listIds.includes(view)) return false;
    if (status !== 'all' && item.status !== status) return false;
    const texts = [item.email, item.firstName, item.lastName, item.company, item.phone, item.jobTitle, item.country, item.city, item.status, item.tags.join(' '),
      item.listIds.map((id) => names.get(id) ?? '').filter((name) => name !== '').join(' ')];
    return wanted === '' || texts.some((text) => text.toLowerCase().includes(wanted));
  });
}

// Letters whose lower case depends on where they stand or grows: each field must match as the
// field lower-cased alone does.
describe('searched texts lower-cased field by field', () => {
  const greek = [
    contact('eu', { lastName: 'ΟΔΟΣ', city: 'ΣΟΦΙΑ', company: 'İSTANBUL' }),
    contact('fy', { lastName: 'ΟΔΟΣΟΣ' }),
  ];
  it.each([
    ['a capital sigma that ends a field, as final', 'οδος', ['eu']],
    ['the same letters with an inner sigma', 'οδοσ', ['fy']],
    ['a capital sigma that starts a field, as inner', 'σοφ', ['eu']],
    ['a dotted capital I, as two characters', 'i\u0307stan', ['eu']],
  ])('%s', (_name, search, expected) => {
    expect(ids(visibleContacts(greek, lists, 'all', 'all', search))).toEqual(expected);
    expect(ids(visibleContacts(greek, lists, 'all', 'all', search))).toEqual(ids(plainSearch(greek, lists, 'all', 'all', search)));
  });
});

describe('the search that remembers its last results', () => {
  type Step = { search: string; view?: string; status?: string; contacts?: Contact[]; lists?: ContactList[] };
  const renamed = contacts.map((item) => (item.id === 'cy' ? { ...item, firstName: 'Pune' } : item));
  const relisted = lists.map((list) => (list.id === 'list-a' ? { ...list, name: 'Pune North' } : list));
  const grown = [contact('ed', { firstName: 'Punith' }), ...renamed.slice(0, 2), ...renamed.slice(3)];

  // Each step's result must be what the plain rule finds.
  it.each<[string, Step[]]>([
    ['typing and erasing key by key', ['p', 'pu', 'pun', 'pune', 'pun', 'pu', 'p', '', 'l', 'le', 'lee'].map((search) => ({ search }))],
    ['a text pasted over another', [{ search: 'vip' }, { search: 'tech' }, { search: 'tech leads' }, { search: 'ch le' }]],
    ['blanks and letter case', [{ search: ' PU' }, { search: 'pU ' }, { search: 'pune ' }]],
    ['a changed view or status', [{ search: 'pu' }, { search: 'pun', view: 'list-a' }, { search: 'pune', view: 'list-a', status: 'bounced' }, { search: 'pune' }]],
    ['a changed contact', [{ search: 'pu' }, { search: 'pun', contacts: renamed }, { search: 'pune', contacts: renamed }, { search: 'pun' }]],
    ['contacts added, moved and removed', [{ search: 'pu' }, { search: 'pu', contacts: renamed }, { search: 'pu', contacts: grown }, { search: 'pun', contacts: grown }, { search: 'pune' }]],
    ['a renamed list', [{ search: 'pu' }, { search: 'pun', lists: relisted }, { search: 'pune', lists: relisted }, { search: 'pune n', lists: relisted }]],
  ])('%s', (_name, steps) => {
    const search = createContactSearch(4);
    for (const step of steps) {
      const args = [step.contacts ?? contacts, step.lists ?? lists, step.view ?? 'all', (step.status ?? 'all') as never, step.search] as const;
      expect(ids([...search(...args)]), JSON.stringify(step)).toEqual(ids(plainSearch(...args)));
      expect(ids(visibleContacts(...args)), JSON.stringify(step)).toEqual(ids(plainSearch(...args)));
    }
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
