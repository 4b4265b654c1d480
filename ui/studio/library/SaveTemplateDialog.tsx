import { useState } from 'react';
import type { StudioDocument } from '../model/types';
import { StudioDialog } from '../page/StudioDialog';
import { notifyStudio } from '../persistence/notificationStore';
import { unsavedLibraryMessage } from '../persistence/storage';
import { TEMPLATE_CATEGORY_CHOICES } from './gallery';
import { parseTemplateTags, saveDocumentAsTemplate } from './templateLibrary';
import type { StudioTemplate } from './types';

export interface SaveTemplateDialogProps {
  document: StudioDocument;
  onSaved: (template: StudioTemplate) => void;
  onClose: () => void;
}

// "Save to Template Library": each opening starts from the document's name.
export function SaveTemplateDialog({ document, onSaved, onClose }: SaveTemplateDialogProps) {
  const [name, setName] = useState(document.name);
  const [description, setDescription] = useState('');
  const [category, setCategory] = useState('custom');
  const [tagText, setTagText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const tags = parseTemplateTags(tagText);

  const save = () => {
    const result = saveDocumentAsTemplate(document, { name, description, category, tags });
    if (!result.ok) {
      setError(result.message);
      return;
    }
    if (!result.stored) notifyStudio('error', 'Studio could not save', `“${result.template.name}” was not saved. ${unsavedLibraryMessage('template library')}`);
    onSaved(result.template);
    onClose();
  };

  return (
    <StudioDialog
      title="Save to Template Library"
      subtitle="Reuse this design in future campaigns"
      onClose={onClose}
      className="studio-save-template-dialog"
      footer={
        <>
          <button type="button" className="studio-secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="studio-primary-button" disabled={name.trim() === ''} onClick={save}>
            Save Template
          </button>
        </>
      }
    >
      <label className="studio-field">
        <span>Template name</span>
        <input autoFocus data-autofocus value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <label className="studio-field">
        <span>Description</span>
        <textarea rows={4} placeholder="Explain when this template should be used" value={description} onChange={(event) => setDescription(event.target.value)} />
      </label>
      <label className="studio-field">
        <span>Category</span>
        <select value={category} onChange={(event) => setCategory(event.target.value)}>
          {TEMPLATE_CATEGORY_CHOICES.map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <label className="studio-field">
        <span>Tags</span>
        <input placeholder="launch, marketing, product" value={tagText} onChange={(event) => setTagText(event.target.value)} />
        <small>Separate tags with commas.</small>
      </label>
      {tags.length > 0 ? (
        <ul className="studio-chips">
          {tags.map((tag, index) => (
            <li key={`${tag}-${index}`}>{tag}</li>
          ))}
        </ul>
      ) : null}
      {error ? (
        <p className="studio-field-error" role="alert">
          {error}
        </p>
      ) : null}
    </StudioDialog>
  );
}
