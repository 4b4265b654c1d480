import { useState, type KeyboardEvent } from 'react';
import { Plus } from 'lucide-react';
import { AppButton } from '../../kit';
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
