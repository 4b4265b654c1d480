import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import { ClipboardPaste, FolderPlus, ListMinus, ListPlus, Trash2, Upload, UserPlus, Users } from 'lucide-react';
import { AppButton, EmptyState, SearchField } from '../../kit';
import { usePersistLoadState } from '../../platform/storage';
import { positionOfId, prepareSearch } from '../contactIndex';
import { useContactStore } from '../contactStore';
import type { Contact, ContactInput, ContactList, ContactListInput, ContactStatus } from '../types';
import { ListAssignmentDialog, StatusChangeDialog } from './BulkDialogs';
import { ContactForm, type SaveResult } from './ContactForm';
import { ContactListsPanel } from './ContactListsPanel';
import { createImportList, importRows } from './contactImports';
import { ContactsTable } from './ContactsTable';
import { DeleteContactDialog, DeleteListDialog, DeleteSelectedDialog } from './ConfirmDialogs';
import { CsvImportDialog } from './CsvImportDialog';
import { ListForm } from './ListForm';
import { PasteImportDialog } from './PasteImportDialog';
import { BulkStatusMenu, StatusFilterMenu } from './StatusMenus';
import {
  allVisibleSelected,
  contactFigures,
  countedNoun,
  createContactSearch,
  searchKey,
  emptyStateText,
  toggleAllVisible,
  toggleOne,
  viewName,
  type AudienceView,
  type StatusFilter,
} from './contactsView';
import './contactsPage.css';

// Rows drawn at first and added by each "Show more contacts", so an audience of many thousands
// never draws them all at once.
const ROWS_PER_PAGE = 200;

type Dialog =
  | { kind: 'none' }
  | { kind: 'contact'; contact: Contact | null }
  | { kind: 'list'; list: ContactList | null }
  | { kind: 'delete-contact'; contact: Contact }
  | { kind: 'delete-list'; list: ContactList }
  | { kind: 'delete-selected' }
  | { kind: 'csv' }
  | { kind: 'paste' }
  | { kind: 'assign' }
  | { kind: 'status'; status: ContactStatus };

export function ContactsPage() {
  const contacts = useContactStore((state) => state.contacts);
  const lists = useContactStore((state) => state.lists);
  const actions = useContactStore.getState;
  // The saved contacts arrive from the database shortly after start; until then an empty store
  // must not invite the user to add a first contact.
  const loading = usePersistLoadState(useContactStore) === 'loading';

  const [search, setSearch] = useState('');
  const [view, setView] = useState<AudienceView>('all');
  const [status, setStatus] = useState<StatusFilter>('all');
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [dialog, setDialog] = useState<Dialog>({ kind: 'none' });
  const [menu, setMenu] = useState<'filter' | 'bulk' | null>(null);
  const [shown, setShown] = useState(ROWS_PER_PAGE);
  const [searchContacts] = useState(createContactSearch);

  // The search texts are made while the page waits for the first key.
  useEffect(() => prepareSearch(contacts, lists), [contacts, lists]);
  const figures = useMemo(() => contactFigures(contacts), [contacts]);
  const visible = useMemo(() => searchContacts(contacts, lists, view, status, search), [searchContacts, contacts, lists, view, status, search]);
  const listsById = useMemo(() => new Map(lists.map((list) => [list.id, list])), [lists]);
  // Only contacts that still exist count as selected.
  const selectedIds = useMemo(() => {
    const present = new Set<string>();
    for (const id of selected) if (positionOfId(contacts, id) >= 0) present.add(id);
    return present;
  }, [contacts, selected]);
  const selectedCount = selectedIds.size;
  const shownList = view !== 'all' && view !== 'unassigned' && listsById.has(view) ? view : null;

  const closeDialog = () => setDialog({ kind: 'none' });
  // The same handlers from one drawing to the next, so rows that did not change are not redrawn.
  const toggleContact = useCallback((id: string) => setSelected((current) => toggleOne(current, id)), []);
  const editContact = useCallback((contact: Contact) => setDialog({ kind: 'contact', contact }), []);
  const deleteContact = useCallback((contact: Contact) => setDialog({ kind: 'delete-contact', contact }), []);
  const resetForFilter = useCallback(() => {
    // An empty selection stays the same value, so a keystroke does not redraw every row.
    setSelected((current) => (current.size === 0 ? current : new Set()));
    setMenu(null);
    setShown(ROWS_PER_PAGE);
  }, []);
  const changeSearch = (text: string) => {
    setSearch(text);
    resetForFilter();
  };
  // The list panel and the figures keep their handlers from one drawing to the next, so a
  // keystroke in the search field does not draw them again.
  const changeView = useCallback((next: AudienceView) => {
    setView(next);
    resetForFilter();
  }, [resetForFilter]);
  const changeStatus = (next: StatusFilter) => {
    setStatus(next);
    resetForFilter();
  };

  const saveContact = (editing: Contact | null) => (input: ContactInput): SaveResult =>
    editing ? actions().updateContact(editing.id, input) : actions().addContact(input);
  const saveList = (editing: ContactList | null) => (input: ContactListInput): SaveResult =>
    editing ? actions().updateList(editing.id, input) : actions().createList(input);

  const empty =
    loading && contacts.length === 0
      ? { title: 'Loading saved contacts', text: 'Velmora is reading the contacts stored on this computer.', firstContact: false }
      : emptyStateText(contacts.length, search, status, view);
  const openContact = () => setDialog({ kind: 'contact', contact: null });
  const openCsv = () => setDialog({ kind: 'csv' });
  const openPaste = () => setDialog({ kind: 'paste' });
  const openNewList = useCallback(() => setDialog({ kind: 'list', list: null }), []);
  const editList = useCallback((list: ContactList) => setDialog({ kind: 'list', list }), []);
  const confirmListDeletion = useCallback((list: ContactList) => setDialog({ kind: 'delete-list', list }), []);

  return (
    <div className="contacts-page">
      <header className="contacts-header">
        <div>
          <span className="eyebrow">Contacts CRM</span>
          <h2>Contacts</h2>
          <p>Manage leads, audiences, contact lists and email identities from one workspace.</p>
        </div>
        <div className="contacts-header-actions">
          <AppButton variant="secondary" leftIcon={<Upload size={16} aria-hidden="true" />} onClick={openCsv}>
            Import CSV
          </AppButton>
          <AppButton variant="secondary" leftIcon={<ClipboardPaste size={16} aria-hidden="true" />} onClick={openPaste}>
            Paste emails
          </AppButton>
          <AppButton variant="secondary" leftIcon={<FolderPlus size={16} aria-hidden="true" />} onClick={openNewList}>
            New list
          </AppButton>
          <AppButton leftIcon={<UserPlus size={16} aria-hidden="true" />} onClick={openContact}>
            Add contact
          </AppButton>
        </div>
      </header>

      <section className="contact-summary-grid" aria-label="Contact figures">
        <SummaryCard label="Total contacts" value={figures.total} note="All stored contacts" />
        <SummaryCard label="Active contacts" value={figures.active} note="Available for outreach" />
        <SummaryCard label="Contact lists" value={lists.length} note="Audience segments" />
        <SummaryCard label="Suppressed" value={figures.suppressed} note="Blocked, bounced or unsubscribed" />
      </section>

      <div className="contacts-workspace">
        <ContactListsPanel
          lists={lists}
          figures={figures}
          view={view}
          onView={changeView}
          onCreate={openNewList}
          onEdit={editList}
          onDelete={confirmListDeletion}
        />
        <section className="contacts-main">
          <div className="contacts-toolbar">
            <div className="contacts-current">
              <span>Current audience</span>
              <strong>{viewName(view, lists)}</strong>
            </div>
            <SearchField
              value={search}
              placeholder="Search contacts"
              aria-label="Search contacts"
              onChange={(event) => changeSearch(event.target.value)}
              onClear={() => changeSearch('')}
            />
            <StatusFilterMenu open={menu === 'filter'} onOpenChange={(open) => setMenu(open ? 'filter' : null)} value={status} onChange={changeStatus} />
          </div>
          <p className="contacts-shown-count">{countedNoun(visible.length, 'contact shown', 'contacts shown')}</p>

          {selectedCount > 0 ? (
            <div className="contacts-bulk-bar" role="region" aria-label="Selected contacts">
              <strong>{countedNoun(selectedCount, 'contact selected', 'contacts selected')}</strong>
              <AppButton variant="secondary" size="small" leftIcon={<ListPlus size={15} aria-hidden="true" />} onClick={() => setDialog({ kind: 'assign' })}>
                Add to list
              </AppButton>
              {shownList !== null ? (
                <AppButton
                  variant="secondary"
                  size="small"
                  leftIcon={<ListMinus size={15} aria-hidden="true" />}
                  onClick={() => {
                    actions().removeContactsFromList([...selectedIds], shownList);
                    setSelected(new Set());
                  }}
                >
                  Remove from list
                </AppButton>
              ) : null}
              <BulkStatusMenu
                open={menu === 'bulk'}
                onOpenChange={(open) => setMenu(open ? 'bulk' : null)}
                onChoose={(chosen) => {
                  setMenu(null);
                  setDialog({ kind: 'status', status: chosen });
                }}
              />
              <AppButton variant="danger" size="small" leftIcon={<Trash2 size={15} aria-hidden="true" />} onClick={() => setDialog({ kind: 'delete-selected' })}>
                Delete
              </AppButton>
            </div>
          ) : null}

          {visible.length > 0 ? (
            <ContactsTable
              contacts={visible}
              shown={shown}
              resultKey={JSON.stringify([view, status, searchKey(search)])}
              lists={listsById}
              selected={selectedIds}
              allSelected={allVisibleSelected(visible, selectedIds)}
              onToggleAll={() => setSelected(toggleAllVisible(visible, selectedIds))}
              onToggle={toggleContact}
              onEdit={editContact}
              onDelete={deleteContact}
              onShowMore={() => setShown((count) => count + ROWS_PER_PAGE)}
            />
          ) : (
            <div className="contacts-empty-state">
              <span className="eyebrow">Contacts Workspace</span>
              <EmptyState
                icon={<Users size={26} aria-hidden="true" />}
                title={empty.title}
                description={empty.text}
                action={
                  empty.firstContact ? (
                    <>
                      <AppButton variant="secondary" onClick={openCsv}>
                        Import CSV
                      </AppButton>
                      <AppButton variant="secondary" onClick={openPaste}>
                        Paste emails
                      </AppButton>
                      <AppButton onClick={openContact}>Add contact</AppButton>
                    </>
                  ) : undefined
                }
              />
            </div>
          )}
        </section>
      </div>

      <ContactForm
        open={dialog.kind === 'contact'}
        contact={dialog.kind === 'contact' ? dialog.contact : null}
        lists={lists}
        onClose={closeDialog}
        onSubmit={saveContact(dialog.kind === 'contact' ? dialog.contact : null)}
      />
      <ListForm open={dialog.kind === 'list'} list={dialog.kind === 'list' ? dialog.list : null} onClose={closeDialog} onSubmit={saveList(dialog.kind === 'list' ? dialog.list : null)} />
      {dialog.kind === 'delete-contact' ? (
        <DeleteContactDialog
          contact={dialog.contact}
          onCancel={closeDialog}
          onConfirm={() => {
            actions().deleteContact(dialog.contact.id);
            closeDialog();
          }}
        />
      ) : null}
      {dialog.kind === 'delete-list' ? (
        <DeleteListDialog
          list={dialog.list}
          count={figures.perList.get(dialog.list.id) ?? 0}
          onCancel={closeDialog}
          onConfirm={() => {
            if (view === dialog.list.id) changeView('all');
            actions().deleteList(dialog.list.id);
            closeDialog();
          }}
        />
      ) : null}
      {dialog.kind === 'delete-selected' ? (
        <DeleteSelectedDialog
          count={selectedCount}
          onCancel={closeDialog}
          onConfirm={() => {
            actions().deleteContacts([...selectedIds]);
            setSelected(new Set());
            closeDialog();
          }}
        />
      ) : null}
      <CsvImportDialog open={dialog.kind === 'csv'} lists={lists} onClose={closeDialog} onImport={importRows('csv')} onCreateList={createImportList} />
      <PasteImportDialog open={dialog.kind === 'paste'} lists={lists} onClose={closeDialog} onImport={importRows('paste')} onCreateList={createImportList} />
      <ListAssignmentDialog
        open={dialog.kind === 'assign'}
        count={selectedCount}
        lists={lists}
        onCancel={closeDialog}
        onCreateList={createImportList}
        onConfirm={(listId) => {
          actions().addContactsToList([...selectedIds], listId);
          closeDialog();
        }}
      />
      <StatusChangeDialog
        open={dialog.kind === 'status'}
        count={selectedCount}
        status={dialog.kind === 'status' ? dialog.status : null}
        onCancel={closeDialog}
        onConfirm={() => {
          if (dialog.kind !== 'status') return;
          actions().updateContactsStatus([...selectedIds], dialog.status);
          setSelected(new Set());
          setMenu(null);
          closeDialog();
        }}
      />
    </div>
  );
}

const SummaryCard = memo(function SummaryCard({ label, value, note }: { label: string; value: number; note: string }) {
  return (
    <article className="contact-summary-card">
      <span>{label}</span>
      <strong>{value.toLocaleString()}</strong>
      <small>{note}</small>
    </article>
  );
});
