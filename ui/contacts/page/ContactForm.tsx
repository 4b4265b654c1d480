import { useState, type FormEvent } from 'react';
import { AppButton, useDiscardGuard } from '../../kit';
import { splitTagText } from '../rules';
import type { Contact, ContactInput, ContactList } from '../types';
import { DialogFrame } from './DialogFrame';

export type SaveResult = { success: true } | { success: false; error?: string };

interface ContactFormProps {
  open: boolean;
  contact: Contact | null;
  lists: readonly ContactList[];
  onClose: () => void;
  onSubmit: (input: ContactInput) => SaveResult | Promise<SaveResult>;
}

type TextField = 'firstName' | 'lastName' | 'email' | 'phone' | 'company' | 'jobTitle' | 'city' | 'country';

export function ContactForm(props: ContactFormProps) {
  return props.open ? <ContactFormBody {...props} /> : null;
}

function initialTexts(contact: Contact | null): Record<TextField | 'tags', string> {
  return {
    firstName: contact?.firstName ?? '',
    lastName: contact?.lastName ?? '',
    email: contact?.email ?? '',
    phone: contact?.phone ?? '',
    company: contact?.company ?? '',
    jobTitle: contact?.jobTitle ?? '',
    city: contact?.city ?? '',
    country: contact?.country ?? '',
    tags: contact ? contact.tags.join(', ') : '',
  };
}

// Whether the form holds anything the user typed or chose since it opened.
function formChanged(contact: Contact | null, texts: Record<TextField | 'tags', string>, listIds: readonly string[]): boolean {
  const opening = initialTexts(contact);
  const openingLists = contact?.listIds ?? [];
  return (
    (Object.keys(opening) as Array<keyof typeof opening>).some((name) => texts[name] !== opening[name]) ||
    listIds.length !== openingLists.length ||
    listIds.some((id) => !openingLists.includes(id))
  );
}

function ContactFormBody({ contact, lists, onClose, onSubmit }: ContactFormProps) {
  const [texts, setTexts] = useState(() => initialTexts(contact));
  const [listIds, setListIds] = useState<string[]>(() => contact?.listIds ?? []);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const editing = contact !== null;
  // Cancel, Escape, the backdrop and the close button ask first when something was typed.
  const { requestClose, prompt: discardPrompt } = useDiscardGuard(formChanged(contact, texts, listIds), onClose, editing ? 'this contact' : 'this new contact');

  const field = (name: TextField | 'tags') => ({
    value: texts[name],
    onChange: (event: { target: { value: string } }) => setTexts((current) => ({ ...current, [name]: event.target.value })),
  });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setError('');
    const input: ContactInput = {
      email: texts.email.trim(),
      firstName: texts.firstName.trim(),
      lastName: texts.lastName.trim(),
      company: texts.company.trim(),
      phone: texts.phone.trim(),
      jobTitle: texts.jobTitle.trim(),
      country: texts.country.trim(),
      city: texts.city.trim(),
      tags: splitTagText(texts.tags),
      listIds,
    };
    let result: SaveResult;
    try {
      result = await onSubmit(input);
    } catch (failure) {
      result = { success: false, error: failure instanceof Error ? failure.message : undefined };
    }
    setSaving(false);
    if (result.success) onClose();
    else setError(result.error && result.error.trim() !== '' ? result.error : 'Unable to save contact.');
  };

  const toggleList = (id: string) => setListIds((current) => (current.includes(id) ? current.filter((held) => held !== id) : [...current, id]));

  return (
    <>
      <DialogFrame
        className="contact-modal"
        kicker={editing ? 'Update CRM record' : 'New CRM record'}
        title={editing ? 'Edit contact' : 'Add contact'}
        titleId="contact-form-title"
        closeLabel="Close contact form"
        onClose={requestClose}
        closable={!saving}
      >
        <form onSubmit={(event) => void submit(event)} noValidate>
          <section className="form-section">
            <div className="form-section-heading">
              <h3>Contact identity</h3>
              <p>Add the recipient’s basic information.</p>
            </div>
            <div className="form-grid">
              <label className="form-field">
                <span>First name</span>
                <input {...field('firstName')} />
              </label>
              <label className="form-field">
                <span>Last name</span>
                <input {...field('lastName')} />
              </label>
              <label className="form-field">
                <span>Email address *</span>
                <input type="email" {...field('email')} />
              </label>
              <label className="form-field">
                <span>Phone number</span>
                <input type="tel" placeholder="+1 555 123 4567" {...field('phone')} />
              </label>
            </div>
          </section>
          <section className="form-section">
            <div className="form-section-heading">
              <h3>Company information</h3>
              <p>Add professional and organization details.</p>
            </div>
            <div className="form-grid">
              <label className="form-field">
                <span>Company</span>
                <input {...field('company')} />
              </label>
              <label className="form-field">
                <span>Job title</span>
                <input {...field('jobTitle')} />
              </label>
            </div>
          </section>
          <section className="form-section">
            <div className="form-section-heading">
              <h3>Location</h3>
              <p>Add geographic information for segmentation.</p>
            </div>
            <div className="form-grid">
              <label className="form-field">
                <span>City</span>
                <input {...field('city')} />
              </label>
              <label className="form-field">
                <span>Country</span>
                <input {...field('country')} />
              </label>
            </div>
          </section>
          <section className="form-section">
            <div className="form-section-heading">
              <h3>Lists and tags</h3>
              <p>Organize the contact for targeting later.</p>
            </div>
            <label className="form-field">
              <span>Tags</span>
              <input placeholder="tech support, warm lead, enterprise" {...field('tags')} />
              <small className="form-field-helper">Separate tags using commas.</small>
            </label>
            <div className="form-field">
              <span>Contact lists</span>
              {lists.length === 0 ? (
                <p className="contacts-muted">No contact lists created yet. You can add this contact without a list.</p>
              ) : (
                <div className="contact-list-toggles">
                  {lists.map((list) => {
                    const selected = listIds.includes(list.id);
                    return (
                      <button key={list.id} type="button" className={`contact-list-toggle${selected ? ' selected' : ''}`} aria-pressed={selected} onClick={() => toggleList(list.id)}>
                        <i className="contact-list-dot" style={{ background: list.color }} aria-hidden="true" />
                        {list.name}
                      </button>
                    );
                  })}
                </div>
              )}
            </div>
          </section>
          {error ? (
            <p className="form-error" role="alert">
              {error}
            </p>
          ) : null}
          <footer className="contacts-dialog-footer">
            <AppButton variant="secondary" onClick={requestClose} disabled={saving}>
              Cancel
            </AppButton>
            <AppButton type="submit" loading={saving}>
              {editing ? 'Save changes' : 'Add contact'}
            </AppButton>
          </footer>
        </form>
      </DialogFrame>
      {discardPrompt}
    </>
  );
}
