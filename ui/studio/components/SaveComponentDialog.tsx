import { useMemo, useState } from 'react';
import './components.css';
import type { StudioBlock } from '../model/types';
import { StudioDialog } from '../page/StudioDialog';
import { componentFingerprint } from './fingerprint';
import { findComponentByFingerprint, proposedComponentName, readComponentLibrary } from './library';
import { saveComponent } from './editorActions';
import { STUDIO_COMPONENT_CATEGORIES, type StudioComponent } from './types';

export interface SaveComponentDialogProps {
  // The selected blocks (selection order) and the root they make.
  blocks: StudioBlock[];
  root: StudioBlock;
  onSaved: (message: string) => void;
  onClose: () => void;
}

// Mounted afresh on every opening, so its fields start over each time.
export function SaveComponentDialog({ blocks, root, onSaved, onClose }: SaveComponentDialogProps) {
  const [name, setName] = useState(() => proposedComponentName(blocks));
  const [description, setDescription] = useState('');
  const [category, setCategory] = useState('custom');
  const [tags, setTags] = useState('');
  const initialDuplicate = useMemo(() => findComponentByFingerprint(readComponentLibrary(), componentFingerprint(root)), [root]);
  const [duplicate, setDuplicate] = useState<StudioComponent | null>(initialDuplicate);
  const count = blocks.length;

  function save() {
    const outcome = saveComponent({ name, description, category, tags, root });
    if (outcome.duplicate) {
      setDuplicate(outcome.duplicate);
      return;
    }
    onClose();
    if (outcome.message) onSaved(outcome.message);
  }

  return (
    <StudioDialog
      title="Save reusable component"
      subtitle={`Save ${count} selected ${count === 1 ? 'block' : 'blocks'} to your library.`}
      onClose={onClose}
      className="studio-save-component-dialog"
      footer={
        <>
          <button type="button" className="studio-secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="studio-primary-button" disabled={!name.trim() || duplicate !== null} onClick={save}>
            Save component
          </button>
        </>
      }
    >
      {duplicate ? (
        <p className="studio-component-duplicate" role="alert">
          A component with identical content already exists: <strong>{duplicate.name}</strong>
        </p>
      ) : null}
      <label className="studio-field">
        <span>Component name</span>
        <input value={name} maxLength={80} placeholder="Example: Premium newsletter header" onChange={(event) => setName(event.target.value)} />
      </label>
      <label className="studio-field">
        <span>Description</span>
        <textarea value={description} maxLength={240} placeholder="Describe where this component should be used." onChange={(event) => setDescription(event.target.value)} />
      </label>
      <label className="studio-field">
        <span>Category</span>
        <select value={category} onChange={(event) => setCategory(event.target.value)}>
          {STUDIO_COMPONENT_CATEGORIES.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </select>
      </label>
      <label className="studio-field">
        <span>Tags</span>
        <input value={tags} placeholder="newsletter, premium, header" onChange={(event) => setTags(event.target.value)} />
        <small>Separate tags with commas.</small>
      </label>
    </StudioDialog>
  );
}
