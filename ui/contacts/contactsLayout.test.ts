import { describe, expect, it } from 'vitest';
import { contactsLayout } from './contactsLayout';
import type { Contact, ContactList } from './types';

const contact = (n: number) => ({ id: `contact-${n}`, email: `p${n}@example.com` }) as Contact;
const list = { id: 'list-1', name: 'Leads' } as ContactList;

describe('contacts layout', () => {
  it('splits into the lists and chunks counted from the oldest contact, and joins them back', () => {
    const contacts = Array.from({ length: 5 }, (_, index) => contact(index));
    const split = contactsLayout(2).split({ contacts, lists: [list] });
    expect(split.fields).toEqual({});
    expect(split.parts.map((part) => [part.name, part.value])).toEqual([
      ['lists', [list]],
      ['chunk-2', [contacts[0]]],
      ['chunk-1', [contacts[1], contacts[2]]],
      ['chunk-0', [contacts[3], contacts[4]]],
    ]);
    const rejected: string[] = [];
    expect(contactsLayout(2).join(split.fields, split.parts, (part) => rejected.push(part.name))).toEqual({ contacts, lists: [list] });
    expect(rejected).toEqual([]);
  });

  it('an unchanged chunk is handed out again as the same list, so it is not written', () => {
    const layout = contactsLayout(2);
    const contacts = Array.from({ length: 4 }, (_, index) => contact(index));
    const first = layout.split({ contacts, lists: [] });
    const second = layout.split({ contacts: [contact(9), ...contacts], lists: [] });
    expect(second.parts.find((part) => part.name === 'chunk-0')?.value).toBe(first.parts.find((part) => part.name === 'chunk-0')?.value);
    expect(second.parts.find((part) => part.name === 'chunk-1')?.value).toBe(first.parts.find((part) => part.name === 'chunk-1')?.value);
    expect(second.parts.map((part) => part.name)).toEqual(['lists', 'chunk-2', 'chunk-1', 'chunk-0']);
  });

  it.each([
    ['a lists part that is not a list', { name: 'lists', value: { id: 'list-1' } }, { contacts: [contact(1)] }],
    ['a part that is no chunk', { name: 'chunk-x', value: [contact(7)] }, { contacts: [contact(1)], lists: [list] }],
    ['a chunk that is not a list', { name: 'chunk-1', value: 'text' }, { contacts: [contact(1)], lists: [list] }],
  ])('sets aside %s and keeps the rest', (_case, bad, expected) => {
    const rejected: string[] = [];
    const parts = [...(bad.name === 'lists' ? [] : [{ name: 'lists', value: [list] }]), bad, { name: 'chunk-0', value: [contact(1)] }];
    expect(contactsLayout(2).join({}, parts, (part) => rejected.push(part.name))).toEqual(expected);
    expect(rejected).toEqual([bad.name]);
  });
});
