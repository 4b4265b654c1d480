// Small pieces shared by the sender dialogs: section headings, switch cards, status previews and
// the connection state line.

import type { ReactNode } from 'react';
import { CircleAlert, CircleCheck, LoaderCircle } from 'lucide-react';
import type { ConnectionState } from '../accountForm';

export function FormSectionHeading({ icon, title, description }: { icon: ReactNode; title: string; description: string }) {
  return (
    <div className="form-section-heading">
      {icon}
      <div>
        <h3>{title}</h3>
        <p>{description}</p>
      </div>
    </div>
  );
}

export interface SwitchCardProps {
  label: string;
  description: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}

export function SwitchCard({ label, description, checked, disabled, onChange }: SwitchCardProps) {
  return (
    <label className={`account-switch-card${checked ? ' account-switch-card-on' : ''}`}>
      <span className="account-switch-text">
        <strong>{label}</strong>
        <small>{description}</small>
      </span>
      <input
        type="checkbox"
        role="switch"
        aria-label={label}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="account-switch-track" aria-hidden="true" />
    </label>
  );
}

export interface StatusPreviewProps {
  color: string;
  title: string;
  line: string;
  busy?: boolean;
  icon?: ReactNode;
  className?: string;
}

export function StatusPreview({ color, title, line, busy = false, icon, className = '' }: StatusPreviewProps) {
  return (
    <div className={`account-status-preview ${className}`.trim()}>
      <span className="account-status-mark" style={{ background: color }} aria-hidden="true">
        {busy ? <LoaderCircle size={16} className="spin" /> : icon}
      </span>
      <div>
        <strong>{title}</strong>
        <p>{line}</p>
      </div>
    </div>
  );
}

// The state of a running or finished check or send: success, error, or neutral with a spinner
// while it runs; nothing while idle. It announces itself unless `announced` says that a live
// region around it does.
export function ConnectionStateLine({ state, announced = false }: { state: ConnectionState | { status: string; message: string }; announced?: boolean }) {
  if (state.status === 'idle') return null;
  const tone = state.status === 'success' ? 'success' : state.status === 'error' ? 'error' : 'neutral';
  return (
    <div
      className={`account-connection-state account-connection-state-${tone}`}
      role={announced ? undefined : tone === 'error' ? 'alert' : 'status'}
    >
      {tone === 'success' ? <CircleCheck size={16} aria-hidden="true" /> : null}
      {tone === 'error' ? <CircleAlert size={16} aria-hidden="true" /> : null}
      {tone === 'neutral' ? <LoaderCircle size={16} className="spin" aria-hidden="true" /> : null}
      <span>{state.message}</span>
    </div>
  );
}

// A time in the system's own locale.
export function systemLocaleTime(iso: string | undefined): string {
  if (!iso) return '';
  const time = new Date(iso);
  return Number.isNaN(time.getTime()) ? iso : time.toLocaleString();
}
