import { Trash2 } from 'lucide-react';
import { AppButton } from '../../kit';
import type { Contact, ContactList } from '../types';
import { contactName } from './contactsView';
import { DialogFrame } from './DialogFrame';

interface ConfirmProps {
  onCancel: () => void;
  onConfirm: () => void;
}

function Actions({ onCancel, onConfirm, label }: ConfirmProps & { label: string }) {
  return (
    <>
      <AppButton variant="secondary" onClick={onCancel}>
        Cancel
      </AppButton>
      <AppButton variant="danger" leftIcon={<Trash2 size={16} aria-hidden="true" />} onClick={onConfirm}>
        {label}
      </AppButton>
    </>
  );
}

export function DeleteContactDialog({ contact, ...actions }: ConfirmProps & { contact: Contact }) {
  return (
    <DialogFrame className="delete-contact-modal" role="alertdialog" kicker="Delete contact" title={`Delete ${contactName(contact) || contact.email}?`}
      titleId="delete-contact-title" closeLabel="Close delete confirmation" onClose={actions.onCancel} footer={<Actions {...actions} label="Delete contact" />}>
      <p>This contact will be removed from Velmora and from every local contact list. This action cannot be undone.</p>
    </DialogFrame>
  );
}

export function DeleteListDialog({ list, count, ...actions }: ConfirmProps & { list: ContactList; count: number }) {
  return (
    <DialogFrame className="delete-contact-modal" role="alertdialog" kicker="Delete contact list" title={`Delete “${list.name}”?`}
      titleId="delete-list-title" closeLabel="Close delete-list confirmation" onClose={actions.onCancel} footer={<Actions {...actions} label="Delete list" />}>
      <p>
        {`This list currently contains ${count.toLocaleString()} ${count === 1 ? 'contact' : 'contacts'}. Deleting the list will not delete those contacts. They will only be removed from this audience segment.`}
      </p>
    </DialogFrame>
  );
}

// Closes only through its buttons.
export function DeleteSelectedDialog({ count, ...actions }: ConfirmProps & { count: number }) {
  return (
    <DialogFrame className="delete-contact-modal" role="alertdialog" kicker="Permanent deletion" title={`Delete ${count} selected contacts?`}
      titleId="delete-selected-title" closeLabel="Close bulk delete confirmation" onClose={actions.onCancel} closeOnEscape={false} closeOnBackdrop={false}
      footer={<Actions {...actions} label="Delete selected" />}>
      <p>These contacts will be removed from every contact list. This action cannot be undone.</p>
    </DialogFrame>
  );
}
