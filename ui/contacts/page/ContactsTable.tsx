import { memo, useCallback, useLayoutEffect, useRef, useState } from 'react';
import { Pencil, Trash2 } from 'lucide-react';
import type { Contact, ContactList } from '../types';
import { avatarLetter, contactName, locationText } from './contactsView';

interface ContactsTableProps {
  contacts: readonly Contact[];
  // How many of `contacts` are shown; the rest come with "Show more contacts".
  shown: number;
  // Changes when the user asks for another result (search, view, status): the table goes back to
  // its top then, and stays where it was when contacts are edited or deleted.
  resultKey: string;
  lists: ReadonlyMap<string, ContactList>;
  selected: ReadonlySet<string>;
  allSelected: boolean;
  onToggleAll: () => void;
  onToggle: (id: string) => void;
  onEdit: (contact: Contact) => void;
  onDelete: (contact: Contact) => void;
  onShowMore: () => void;
}

// The height of a row, as the style sheet sets it (every value in a row keeps to one line), and
// the rows drawn beyond each edge of the table's box so that scrolling meets drawn rows.
export const CONTACT_ROW_HEIGHT = 58;
const ROWS_BEYOND_VIEW = 8;

// The rows of the first `shown` that lie in the table's box (with a margin): the others are
// stood in for by two empty rows of their height, so a search or a scroll draws a few dozen rows
// whatever the number shown.
function useRowsInView(count: number, resetOn: unknown) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  // The box's geometry is read only when it scrolls or changes size: reading it while a keystroke
  // draws its result would make the browser lay the page out an extra time.
  const top = useRef(0);
  const measure = useCallback(() => {
    const element = box.current;
    if (!element) return;
    top.current = element.scrollTop;
    setView((current) => (current.top === element.scrollTop && current.height === element.clientHeight ? current : { top: element.scrollTop, height: element.clientHeight }));
  }, []);
  // A new result starts at its top.
  useLayoutEffect(() => {
    if (top.current === 0 || !box.current) return;
    box.current.scrollTop = 0;
    top.current = 0;
    setView((current) => ({ ...current, top: 0 }));
  }, [resetOn]);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [measure]);
  const first = Math.max(0, Math.min(count, Math.floor(view.top / CONTACT_ROW_HEIGHT) - ROWS_BEYOND_VIEW));
  const last = Math.min(count, Math.ceil((view.top + view.height) / CONTACT_ROW_HEIGHT) + ROWS_BEYOND_VIEW);
  return { box, onScroll: measure, first, last: Math.max(first, last) };
}

export function ContactsTable({ contacts, shown, resultKey, lists, selected, allSelected, onToggleAll, onToggle, onEdit, onDelete, onShowMore }: ContactsTableProps) {
  const count = Math.min(shown, contacts.length);
  const { box, onScroll, first, last } = useRowsInView(count, resultKey);
  const drawn = contacts.slice(first, last);
  return (
    <>
      <div className="contacts-table-wrap" ref={box} onScroll={onScroll}>
        <table className="contacts-table">
          <colgroup>
            <col className="contacts-col-select" />
            <col className="contacts-col-contact" />
            <col className="contacts-col-company" />
            <col className="contacts-col-location" />
            <col className="contacts-col-status" />
            <col className="contacts-col-lists" />
            <col className="contacts-col-actions" />
          </colgroup>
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
            {first > 0 ? <RowsNotDrawn count={first} /> : null}
            {drawn.map((contact) => (
              <ContactRow
                key={contact.id}
                contact={contact}
                lists={lists}
                selected={selected.has(contact.id)}
                onToggle={onToggle}
                onEdit={onEdit}
                onDelete={onDelete}
              />
            ))}
            {count > last ? <RowsNotDrawn count={count - last} /> : null}
          </tbody>
        </table>
      </div>
      {/* Outside the table's scrolling box, so no scrollbar is ever drawn over it. */}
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
    </>
  );
}

function RowsNotDrawn({ count }: { count: number }) {
  return (
    <tr className="contacts-rows-not-drawn" aria-hidden="true" style={{ height: count * CONTACT_ROW_HEIGHT }}>
      <td colSpan={7} />
    </tr>
  );
}

interface ContactRowProps {
  contact: Contact;
  lists: ReadonlyMap<string, ContactList>;
  selected: boolean;
  onToggle: (id: string) => void;
  onEdit: (contact: Contact) => void;
  onDelete: (contact: Contact) => void;
}

// A row is drawn again only when its contact, its selection, the lists or the handlers change, so
// a keystroke in the search field redraws only the rows that came into view.
const ContactRow = memo(function ContactRow({ contact, lists, selected, onToggle, onEdit, onDelete }: ContactRowProps) {
  const name = contactName(contact) || 'Unnamed contact';
  const company = contact.company || '—';
  const jobTitle = contact.jobTitle || 'No job title';
  const location = locationText(contact);
  const held = contact.listIds.map((id) => lists.get(id)).filter((list): list is ContactList => list !== undefined);
  return (
    <tr className={selected ? 'selected' : undefined}>
      <td>
        <input type="checkbox" aria-label={`Select ${contact.email}`} checked={selected} onChange={() => onToggle(contact.id)} />
      </td>
      <td>
        <div className="contact-identity">
          <span className="contact-avatar" aria-hidden="true">
            {avatarLetter(contact)}
          </span>
          <span className="contact-identity-text">
            <strong className="contacts-cell-text" title={name}>
              {name}
            </strong>
            <small className="contacts-cell-text" title={contact.email}>
              {contact.email}
            </small>
          </span>
        </div>
      </td>
      <td>
        <strong className="contacts-cell-text" title={company}>
          {company}
        </strong>
        <small className="contacts-cell-text" title={jobTitle}>
          {jobTitle}
        </small>
      </td>
      <td>
        <span className="contacts-cell-text" title={location}>
          {location}
        </span>
      </td>
      <td>
        <span className={`contact-status contact-status-${contact.status}`}>{contact.status}</span>
      </td>
      <td>
        {held.length === 0 ? (
          <span className="contacts-muted">No list</span>
        ) : (
          <span className="contact-list-chips" title={held.map((list) => list.name).join(', ')}>
            {held.map((list) => (
              <span key={list.id} className="contact-list-chip" style={{ borderColor: list.color }} title={list.name}>
                {list.name}
              </span>
            ))}
          </span>
        )}
      </td>
      <td className="contact-row-cell-actions">
        <div className="contact-row-actions">
          <button type="button" className="icon-button" aria-label={`Edit ${contact.email}`} onClick={() => onEdit(contact)}>
            <Pencil size={15} aria-hidden="true" />
          </button>
          <button type="button" className="icon-button" aria-label={`Delete ${contact.email}`} onClick={() => onDelete(contact)}>
            <Trash2 size={15} aria-hidden="true" />
          </button>
        </div>
      </td>
    </tr>
  );
});
