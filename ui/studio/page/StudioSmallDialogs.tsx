import { useState } from 'react';
import { Check, Copy, Trash2 } from 'lucide-react';
import { STUDIO_PREVIEW_LABELS, STUDIO_PREVIEW_SAMPLES } from '../model/preview';
import type { StudioPreviewData, StudioVariable } from '../model/types';
import { STUDIO_SHORTCUT_GROUPS, studioShortcuts } from '../store/shortcuts';
import { StudioDialog } from './StudioDialog';

export function PreviewDataDialog({ data, onChange, onClose }: { data: StudioPreviewData; onChange: (data: StudioPreviewData) => void; onClose: () => void }) {
  return (
    <StudioDialog
      title="Preview personalization"
      subtitle="Test merge tags without changing the email design"
      onClose={onClose}
      closeLabel="Close preview settings"
      className="studio-preview-data-dialog"
      footer={
        <>
          <button type="button" className="studio-secondary-button" onClick={() => onChange({ ...STUDIO_PREVIEW_SAMPLES })}>
            {' Reset sample data'}
          </button>
          <button type="button" className="studio-primary-button" onClick={onClose}>
            Done
          </button>
        </>
      }
    >
      <p>
        Values below replace tokens such as <code>{'{{first_name}}'}</code> only while Preview mode is active.
      </p>
      {Object.keys(STUDIO_PREVIEW_SAMPLES).map((key) => (
        <label key={key} className="studio-field">
          <span>{STUDIO_PREVIEW_LABELS[key] ?? key}</span>
          <input value={data[key] ?? ''} onChange={(event) => onChange({ ...data, [key]: event.target.value })} />
        </label>
      ))}
    </StudioDialog>
  );
}

export interface VariablesDialogProps {
  variables: StudioVariable[];
  onInsert: (token: string) => void;
  onCreate: (fieldName: string, fallback: string) => void;
  onDelete: (id: string) => void;
  onClose: () => void;
}

export function VariablesDialog({ variables, onInsert, onCreate, onDelete, onClose }: VariablesDialogProps) {
  const [search, setSearch] = useState('');
  const [field, setField] = useState('');
  const [fallback, setFallback] = useState('');
  const [copied, setCopied] = useState<string | null>(null);
  const query = search.trim().toLowerCase();
  const listed = variables.filter((variable) => query === '' || variable.label.toLowerCase().includes(query) || variable.token.toLowerCase().includes(query));

  const copy = (variable: StudioVariable) => {
    void navigator.clipboard
      ?.writeText(variable.token)
      .then(() => {
        setCopied(variable.id);
        window.setTimeout(() => setCopied((current) => (current === variable.id ? null : current)), 1200);
      })
      .catch(() => undefined);
  };

  return (
    <StudioDialog title="Personalization Variables" subtitle="Insert merge tags into the selected content block" onClose={onClose} className="studio-variables-dialog">
      <input className="studio-input" type="search" placeholder="Search variables" aria-label="Search variables" value={search} onChange={(event) => setSearch(event.target.value)} />
      <ul className="studio-variable-list">
        {listed.map((variable) => (
          <li key={variable.id}>
            <span>
              <strong>{variable.label}</strong>
              <code>{variable.token}</code>
              {variable.fallback ? <small>Fallback: {variable.fallback}</small> : null}
            </span>
            <button type="button" className="studio-icon-button" title="Copy token" aria-label="Copy token" onClick={() => copy(variable)}>
              {copied === variable.id ? <Check size={14} /> : <Copy size={14} />}
            </button>
            <button
              type="button"
              className="studio-secondary-button"
              onClick={() => {
                onInsert(variable.token);
                onClose();
              }}
            >
              Insert
            </button>
            {variable.system ? null : (
              <button type="button" className="studio-icon-button" title="Delete variable" aria-label="Delete variable" onClick={() => onDelete(variable.id)}>
                <Trash2 size={14} />
              </button>
            )}
          </li>
        ))}
      </ul>
      <section className="studio-dialog-section">
        <h3>Create custom variable</h3>
        <label className="studio-field">
          <span>Field name</span>
          <input placeholder="e.g. Account Manager" value={field} onChange={(event) => setField(event.target.value)} />
        </label>
        <label className="studio-field">
          <span>Fallback value</span>
          <input placeholder="Optional" value={fallback} onChange={(event) => setFallback(event.target.value)} />
        </label>
        <button
          type="button"
          className="studio-primary-button"
          disabled={field.trim() === ''}
          onClick={() => {
            onCreate(field, fallback);
            setField('');
            setFallback('');
          }}
        >
          Create
        </button>
      </section>
    </StudioDialog>
  );
}

export function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  return (
    <StudioDialog
      title="Keyboard shortcuts"
      subtitle="Work faster without leaving the canvas."
      onClose={onClose}
      closeLabel="Close shortcuts"
      className="studio-shortcuts-dialog"
      footer={
        <>
          <span className="studio-muted">Shortcuts are ignored while typing in an input or text block.</span>
          <button type="button" className="studio-primary-button" onClick={onClose}>
            Done
          </button>
        </>
      }
    >
      {STUDIO_SHORTCUT_GROUPS.map((group) => (
        <section key={group} className="studio-dialog-section">
          <h3>{group}</h3>
          <dl className="studio-shortcut-list">
            {studioShortcuts
              .filter((entry) => entry.group === group)
              .map((entry) => (
                <div key={entry.id}>
                  <dt>{entry.label}</dt>
                  <dd>
                    {entry.keys.map((key, index) => (
                      <span key={key}>
                        {index > 0 ? '+' : null}
                        <kbd>{key}</kbd>
                      </span>
                    ))}
                  </dd>
                </div>
              ))}
          </dl>
        </section>
      ))}
    </StudioDialog>
  );
}
