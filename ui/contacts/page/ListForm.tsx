import { useState, type FormEvent } from 'react';
import { Check } from 'lucide-react';
import { AppButton } from '../../kit';
import { DEFAULT_LIST_COLOR, type ContactList, type ContactListInput } from '../types';
import type { SaveResult } from './ContactForm';
import { DialogFrame } from './DialogFrame';

export const LIST_COLORS = ['#6F1D1B', '#B98512', '#31765C', '#3F6486', '#7A4E9B', '#B24C63', '#396B78', '#8A5C2C'] as const;

interface ListFormProps {
  open: boolean;
  list: ContactList | null;
  onClose: () => void;
  onSubmit: (input: ContactListInput) => SaveResult;
}

export function ListForm(props: ListFormProps) {
  return props.open ? <ListFormBody {...props} /> : null;
}

function ListFormBody({ list, onClose, onSubmit }: ListFormProps) {
  const [name, setName] = useState(list?.name ?? '');
  const [description, setDescription] = useState(list?.description ?? '');
  const [color, setColor] = useState(list?.color ?? DEFAULT_LIST_COLOR);
  const [error, setError] = useState('');
  const editing = list !== null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const result = onSubmit({ name: name.trim(), description: description.trim(), color: color || DEFAULT_LIST_COLOR });
    if (result.success) onClose();
    else setError(result.error && result.error.trim() !== '' ? result.error : 'Unable to save contact list.');
  };

  return (
    <DialogFrame
      className="contact-list-modal"
      kicker={editing ? 'Edit audience segment' : 'New audience segment'}
      title={editing ? 'Update contact list' : 'Create contact list'}
      titleId="list-form-title"
      closeLabel="Close contact list form"
      onClose={onClose}
    >
      <form onSubmit={submit} noValidate>
        <section className="form-section">
          <div className="form-section-heading">
            <h3>List information</h3>
            <p>Create a reusable audience segment for campaigns.</p>
          </div>
          <label className="form-field">
            <span>List name *</span>
            <input value={name} placeholder="US Technology Leads" autoFocus data-autofocus onChange={(event) => setName(event.target.value)} />
          </label>
          <label className="form-field">
            <span>Description</span>
            <textarea rows={4} value={description} placeholder="Technology decision-makers based in the United States." onChange={(event) => setDescription(event.target.value)} />
          </label>
        </section>
        <section className="form-section">
          <div className="form-section-heading">
            <h3>List color</h3>
            <p>Choose a visual marker for tables and campaign forms.</p>
          </div>
          <div className="contact-color-picker">
            <i className="contact-list-dot contact-list-dot-large" style={{ background: color }} aria-hidden="true" />
            {LIST_COLORS.map((swatch) => (
              <button key={swatch} type="button" className={`contact-color-swatch${swatch === color ? ' selected' : ''}`} style={{ background: swatch }}
                aria-label={`Select color ${swatch}`} aria-pressed={swatch === color} onClick={() => setColor(swatch)}>
                {swatch === color ? <Check size={14} aria-hidden="true" /> : null}
              </button>
            ))}
          </div>
        </section>
        {error ? (
          <p className="form-error" role="alert">
            {error}
          </p>
        ) : null}
        <footer className="contacts-dialog-footer">
          <AppButton variant="secondary" onClick={onClose}>
            Cancel
          </AppButton>
          <AppButton type="submit">{editing ? 'Save changes' : 'Create list'}</AppButton>
        </footer>
      </form>
    </DialogFrame>
  );
}
