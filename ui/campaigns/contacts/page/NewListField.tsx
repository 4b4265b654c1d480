import { useState, type KeyboardEvent } from 'react';
import { Plus } from 'lucide-react';
import { AppButton } from '../../../kit';
import { createListNamed, type CreateListHandler } from '../import';
import type { ContactList } from '../types';

interface NewListFieldProps {
  label: string;
  placeholder: string;
  onCreateList: CreateListHandler;
  onCreated: (list: ContactList) => void;
  onError: (error: string) => void;
  // The Enter key in the name field creates the list too.
  createOnEnter?: boolean;
}

// "Create and select": a list made on the spot becomes the dialog's chosen list.
export function NewListField({ label, placeholder, onCreateList, onCreated, onError, createOnEnter = false }: NewListFieldProps) {
  const [name, setName] = useState('');
  const [creating, setCreating] = useState(false);

  const create = async () => {
    if (name.trim() === '' || creating) return;
    setCreating(true);
    const outcome = await createListNamed(name, onCreateList);
    setCreating(false);
    if (outcome.ok) {
      setName('');
      onCreated(outcome.list);
    } else {
      onError(outcome.error);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!createOnEnter || event.key !== 'Enter') return;
    event.preventDefault();
    void create();
  };

  return (
    <div className="contacts-new-list">
      <label className="form-field">
        <span>{label}</span>
        <input value={name} placeholder={placeholder} onChange={(event) => setName(event.target.value)} onKeyDown={onKeyDown} />
      </label>
      <AppButton variant="secondary" leftIcon={<Plus size={16} aria-hidden="true" />} disabled={name.trim() === ''} loading={creating} onClick={() => void create()}>
        Create and select
      </AppButton>
    </div>
  );
}

interface ImportDestinationProps {
  description: string;
  // The choice that adds the contacts to no list.
  noListLabel: string;
  newListPlaceholder: string;
  lists: readonly ContactList[];
  listId: string;
  onListChange: (listId: string) => void;
  onCreateList: CreateListHandler;
  onError: (error: string) => void;
  disabled?: boolean;
}

// The import dialogs' "Import destination": a saved list, or one made on the spot and selected.
export function ImportDestination({ description, noListLabel, newListPlaceholder, lists, listId, onListChange, onCreateList, onError, disabled = false }: ImportDestinationProps) {
  return (
    <section className="form-section">
      <div className="form-section-heading">
        <h3>Import destination</h3>
        <p>{description}</p>
      </div>
      <label className="form-field">
        <span>Contact list</span>
        <select value={listId} onChange={(event) => onListChange(event.target.value)} disabled={disabled}>
          <option value="">{noListLabel}</option>
          {lists.map((list) => (
            <option key={list.id} value={list.id}>
              {list.name}
            </option>
          ))}
        </select>
      </label>
      <NewListField
        label="Create a new list"
        placeholder={newListPlaceholder}
        onCreateList={onCreateList}
        onCreated={(list) => {
          onError('');
          onListChange(list.id);
        }}
        onError={onError}
      />
    </section>
  );
}
