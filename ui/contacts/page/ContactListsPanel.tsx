import { memo, useEffect, useRef, useState } from 'react';
import { FolderPlus, MoreHorizontal, Pencil, Plus, Trash2, Users, UserX } from 'lucide-react';
import { AppButton } from '../../kit';
import type { ContactList } from '../types';
import type { AudienceView, ContactFigures } from './contactsView';

interface ContactListsPanelProps {
  lists: readonly ContactList[];
  figures: ContactFigures;
  view: AudienceView;
  onView: (view: AudienceView) => void;
  onCreate: () => void;
  onEdit: (list: ContactList) => void;
  onDelete: (list: ContactList) => void;
}

// Drawn again only when its lists, figures, view or handlers change: not at each search keystroke.
export const ContactListsPanel = memo(function ContactListsPanel({ lists, figures, view, onView, onCreate, onEdit, onDelete }: ContactListsPanelProps) {
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const panel = useRef<HTMLElement>(null);

  useEffect(() => {
    if (menuFor === null) return;
    const onPointerDown = (event: MouseEvent) => {
      if (panel.current && !panel.current.contains(event.target as Node)) setMenuFor(null);
    };
    document.addEventListener('mousedown', onPointerDown);
    return () => document.removeEventListener('mousedown', onPointerDown);
  }, [menuFor]);

  const entry = (id: AudienceView, title: string, note: string, count: number, icon: React.ReactNode) => (
    <button type="button" className={`contact-list-entry${view === id ? ' active' : ''}`} aria-current={view === id || undefined} onClick={() => onView(id)}>
      {icon}
      <span className="contact-list-entry-text">
        <strong>{title}</strong>
        <small>{note}</small>
      </span>
      <span className="contact-list-count">{count.toLocaleString()}</span>
    </button>
  );

  return (
    <aside ref={panel} className="contact-lists-panel" aria-label="Contact lists">
      <div className="contact-lists-panel-header">
        <div>
          <span className="panel-kicker">Audience segments</span>
          <h3>Contact lists</h3>
        </div>
        <button type="button" className="icon-button" aria-label="Create contact list" onClick={onCreate}>
          <Plus size={16} aria-hidden="true" />
        </button>
      </div>
      {entry('all', 'All contacts', 'Every stored contact', figures.total, <Users size={16} aria-hidden="true" />)}
      {entry('unassigned', 'Unassigned', 'Contacts without a list', figures.unassigned, <UserX size={16} aria-hidden="true" />)}
      <div className="contact-lists-divider">
        <span>Saved lists</span>
        <span>{lists.length}</span>
      </div>
      {lists.length === 0 ? (
        <div className="contact-lists-empty">
          <strong>No contact lists yet</strong>
          <p>Create an audience segment to organize contacts and use them inside campaigns.</p>
          <AppButton variant="secondary" size="small" leftIcon={<FolderPlus size={15} aria-hidden="true" />} onClick={onCreate}>
            Create list
          </AppButton>
        </div>
      ) : (
        <ul className="contact-lists">
          {lists.map((list) => (
            <li key={list.id} className={`contact-list-row${view === list.id ? ' active' : ''}`}>
              <button type="button" className="contact-list-select" aria-current={view === list.id || undefined} onClick={() => onView(list.id)}>
                <i className="contact-list-dot" style={{ background: list.color }} aria-hidden="true" />
                <span className="contact-list-entry-text">
                  <strong>{list.name}</strong>
                  <small title={list.description || 'No description provided'}>{list.description || 'No description provided'}</small>
                </span>
                <span className="contact-list-count">{(figures.perList.get(list.id) ?? 0).toLocaleString()}</span>
              </button>
              <button type="button" className="icon-button contact-list-menu-button" aria-label={`Open actions for ${list.name}`} aria-haspopup="menu"
                aria-expanded={menuFor === list.id} onClick={() => setMenuFor((open) => (open === list.id ? null : list.id))}>
                <MoreHorizontal size={16} aria-hidden="true" />
              </button>
              {menuFor === list.id ? (
                <div className="contact-list-menu" role="menu" aria-label={`Actions for ${list.name}`}>
                  <button type="button" role="menuitem" onClick={() => { setMenuFor(null); onEdit(list); }}>
                    <Pencil size={14} aria-hidden="true" /> Edit list
                  </button>
                  <button type="button" role="menuitem" className="danger" onClick={() => { setMenuFor(null); onDelete(list); }}>
                    <Trash2 size={14} aria-hidden="true" /> Delete list
                  </button>
                </div>
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
});
