// Small pieces the editor's sections share: the section heading, labelled fields and switches.

import { useId, type ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import type { CampaignTemplateInput } from '../../templateDomain/types';
import type { InsertableField } from './editorDraft';

export type DraftPatch = Partial<CampaignTemplateInput>;

// What every section receives from the dialog.
export interface SectionProps {
  draft: CampaignTemplateInput;
  update: (patch: DraftPatch) => void;
  // Registers the element of a field that takes inserted tags, and makes it the active field when
  // it gains the focus.
  insertable: (field: InsertableField) => {
    ref: (element: HTMLInputElement | HTMLTextAreaElement | null) => void;
    onFocus: () => void;
  };
}

export function SectionHeading({ icon: Icon, title, description }: { icon: LucideIcon; title: string; description: string }) {
  return (
    <div className="form-section-heading">
      <Icon size={18} aria-hidden="true" />
      <div>
        <h3>{title}</h3>
        <p>{description}</p>
      </div>
    </div>
  );
}

interface FieldFrameProps {
  label: string;
  hint?: ReactNode;
  className?: string;
  children: (ids: { id: string; hintId: string | undefined }) => ReactNode;
}

// A "form-field" with its caption, the control and the hint below it. The caption labels the
// control by id (a label wrapped around a text area would take the text into the control's name).
export function FieldFrame({ label, hint, className = '', children }: FieldFrameProps) {
  const id = useId();
  const hintId = `${id}-hint`;
  return (
    <div className={`form-field ${className}`.trim()}>
      <label className="form-field-caption" htmlFor={id}>
        {label}
      </label>
      {children({ id, hintId: hint ? hintId : undefined })}
      {hint ? (
        <small className="form-field-helper" id={hintId}>
          {hint}
        </small>
      ) : null}
    </div>
  );
}

interface SwitchFieldProps {
  label: string;
  description: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

export function SwitchField({ label, description, checked, onChange }: SwitchFieldProps) {
  const descriptionId = useId();
  return (
    <label className="template-switch">
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        aria-describedby={descriptionId}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="template-switch-track" aria-hidden="true" />
      <span className="template-switch-text">
        <strong>{label}</strong>
        <small id={descriptionId}>{description}</small>
      </span>
    </label>
  );
}
