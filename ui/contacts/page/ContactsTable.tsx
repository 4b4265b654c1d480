import { Pencil, Trash2 } from 'lucide-react';
import type { Contact, ContactList } from '../types';
import { avatarLetter, contactName, locationText } from './contactsView';

interface ContactsTableProps {
  contacts: readonly Contact[];
  // How many of `contacts` are drawn; the rest come with "Show more contacts".
  shown: number;
  lists: ReadonlyMap<string, ContactList>;
  selected: ReadonlySet<string>;
  allSelected: boolean;
  onToggleAll: () => void;
  onToggle: (id: string) => void;
  onEdit: (contact: Contact) => void;
  onDelete: (contact: Contact) => void;
  onShowMore: () => void;
}

export function ContactsTable({ contacts, shown, lists, selected, allSelected, onToggleAll, onToggle, onEdit, onDelete, onShowMore }: ContactsTableProps) {
  const drawn = contacts.slice(0, shown);
  return (
    <div className="contacts-table-wrap">
      <table className="contacts-table">
        <thead>
          <tr>
            <th scope="col">
              <input type="checkbox" aria-label="Select all visible contacts" checked={allSelected} onChange={onToggleAll} />
            </th>
            <th scope="col">Contact</th>
            <th scope="col">Company</th>
            <th scope="col">Location</th>
            <th scope="col">Status</th>
            <th scope="col">Lists</th>
            <th scope="col">
              <span className="visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {drawn.map((contact) => {
            const name = contactName(contact);
            const held = contact.listIds.map((id) => lists.get(id)).filter((list): list is ContactList => list !== undefined);
            return (
              <tr key={contact.id} className={selected.has(contact.id) ? 'selected' : undefined}>
                <td>
                  <input type="checkbox" aria-label={`Select ${contact.email}`} checked={selected.has(contact.id)} onChange={() => onToggle(contact.id)} />
                </td>
                <td>
                  <div className="contact-identity">
                    <span className="contact-avatar" aria-hidden="true">
                      {avatarLetter(contact)}
                    </span>
                    <span>
                      <strong>{name || 'Unnamed contact'}</strong>
                      <small>{contact.email}</small>
                    </span>
                  </div>
                </td>
                <td>
                  <strong>{contact.company || '—'}</strong>
                  <small>{contact.jobTitle || 'No job title'}</small>
                </td>
                <td>{locationText(contact)}</td>
                <td>
                  <span className={`contact-status contact-status-${contact.status}`}>{contact.status}</span>
                </td>
                <td>
                  {held.length === 0 ? (
                    <span className="contacts-muted">No list</span>
                  ) : (
                    <span className="contact-list-chips">
                      {held.map((list) => (
                        <span key={list.id} className="contact-list-chip" style={{ borderColor: list.color }}>
                          {list.name}
                        </span>
                      ))}
                    </span>
                  )}
                </td>
                <td className="contact-row-actions">
                  <button type="button" className="icon-button" aria-label={`Edit ${contact.email}`} onClick={() => onEdit(contact)}>
                    <Pencil size={15} aria-hidden="true" />
                  </button>
                  <button type="button" className="icon-button" aria-label={`Delete ${contact.email}`} onClick={() => onDelete(contact)}>
                    <Trash2 size={15} aria-hidden="true" />
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {contacts.length > shown ? (
        <div className="contacts-show-more">
          <span>
            Showing {shown.toLocaleString()} of {contacts.length.toLocaleString()}
          </span>
          <button type="button" className="text-button" onClick={onShowMore}>
            Show more contacts
          </button>
        </div>
      ) : null}
    </div>
  );
}
