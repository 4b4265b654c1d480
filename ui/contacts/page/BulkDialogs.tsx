import { useState } from 'react';
import { ListPlus, ShieldAlert } from 'lucide-react';
import { AppButton } from '../../kit';
import type { CreateListHandler } from '../import';
import type { ContactList, ContactStatus } from '../types';
import { STATUS_LABELS } from './contactsView';
import { DialogFrame } from './DialogFrame';
import { NewListField } from './NewListField';

interface ListAssignmentProps {
  open: boolean;
  count: number;
  lists: readonly ContactList[];
  onCancel: () => void;
  onConfirm: (listId: string) => void;
  onCreateList: CreateListHandler;
}

export function ListAssignmentDialog(props: ListAssignmentProps) {
  return props.open && props.count > 0 ? <ListAssignmentBody {...props} /> : null;
}

function ListAssignmentBody({ count, lists, onCancel, onConfirm, onCreateList }: ListAssignmentProps) {
  const [listId, setListId] = useState('');
  const [error, setError] = useState('');
  return (
    <DialogFrame
      className="contacts-action-modal"
      kicker="Audience organization"
      title={`Add ${count} selected ${count === 1 ? 'contact' : 'contacts'} to a list`}
      titleId="list-assignment-title"
      closeLabel="Close add to list"
      onClose={onCancel}
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton leftIcon={<ListPlus size={16} aria-hidden="true" />} disabled={listId === ''} onClick={() => onConfirm(listId)}>
            {`Add ${count} to list`}
          </AppButton>
        </>
      }
    >
      <p>Keep these contacts in Velmora and assign them to an existing or newly created audience list.</p>
      <div className="contacts-action-count">
        <strong>{count} selected</strong>
        <span>No contacts will be removed or duplicated.</span>
      </div>
      <label className="form-field">
        <span>Choose contact list</span>
        <select value={listId} onChange={(event) => setListId(event.target.value)}>
          <option value="">Select a saved list</option>
          {lists.map((list) => (
            <option key={list.id} value={list.id}>
              {list.name}
            </option>
          ))}
        </select>
      </label>
      <section className="form-section">
        <div className="form-section-heading">
          <h3>Need a new list?</h3>
          <p>Create it here and Velmora will select it automatically.</p>
        </div>
        <NewListField
          label="New list name"
          placeholder="e.g. August prospects"
          onCreateList={onCreateList}
          onCreated={(list) => {
            setError('');
            setListId(list.id);
          }}
          onError={setError}
          createOnEnter
        />
      </section>
      {error ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : null}
    </DialogFrame>
  );
}

interface StatusChangeProps {
  open: boolean;
  count: number;
  status: ContactStatus | null;
  onCancel: () => void;
  onConfirm: () => void;
}

export function StatusChangeDialog({ open, count, status, onCancel, onConfirm }: StatusChangeProps) {
  if (!open || status === null || count === 0) return null;
  const label = STATUS_LABELS[status];
  const active = status === 'active';
  return (
    <DialogFrame
      className="delete-contact-modal"
      role="alertdialog"
      kicker="Bulk contact status"
      title={`Change ${count} selected ${count === 1 ? 'contact' : 'contacts'} to ${label}?`}
      titleId="status-change-title"
      closeLabel="Close status confirmation"
      onClose={onCancel}
      footer={
        <>
          <AppButton variant="secondary" onClick={onCancel}>
            Cancel
          </AppButton>
          <AppButton variant={active ? 'danger' : 'primary'} leftIcon={<ShieldAlert size={16} aria-hidden="true" />} onClick={onConfirm}>
            {`Confirm ${label}`}
          </AppButton>
        </>
      }
    >
      {active ? (
        <>
          <p>Setting selected contacts to Active can make them eligible for future campaign snapshots again.</p>
          <p>Review the selected contacts carefully, especially contacts previously marked Unsubscribed, Bounced or Blocked.</p>
        </>
      ) : (
        <p>{`These contacts will be marked ${label}. Suppressed contact statuses are excluded from normal campaign eligibility.`}</p>
      )}
    </DialogFrame>
  );
}
