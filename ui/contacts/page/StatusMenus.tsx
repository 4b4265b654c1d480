import { useEffect, useRef, type ReactNode } from 'react';
import { Check, ChevronDown, Filter, ShieldAlert } from 'lucide-react';
import { CONTACT_STATUSES, type ContactStatus } from '../types';
import { STATUS_LABELS, type StatusFilter } from './contactsView';

// Closes the open menu on a press outside `container`.
function useOutsidePress(open: boolean, onClose: () => void) {
  const container = useRef<HTMLDivElement>(null);
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      if (container.current && !container.current.contains(event.target as Node)) latest.current();
    };
    document.addEventListener('mousedown', onPointerDown);
    return () => document.removeEventListener('mousedown', onPointerDown);
  }, [open]);
  return container;
}

interface MenuProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

function Dot({ status }: { status: ContactStatus }) {
  return <i className={`contacts-status-menu-dot contacts-status-menu-dot-${status}`} aria-hidden="true" />;
}

function Menu({ label, heading, children }: { label: string; heading: string; children: ReactNode }) {
  return (
    <div className="contacts-status-menu" role="menu" aria-label={label}>
      <strong className="contacts-status-menu-heading">{heading}</strong>
      {children}
    </div>
  );
}

export function StatusFilterMenu({ open, onOpenChange, value, onChange }: MenuProps & { value: StatusFilter; onChange: (value: StatusFilter) => void }) {
  const container = useOutsidePress(open, () => onOpenChange(false));
  const choices: StatusFilter[] = ['all', ...CONTACT_STATUSES];
  return (
    <div ref={container} className="contacts-status-filter">
      <button type="button" className={`contacts-status-button${value !== 'all' ? ' is-active' : ''}`} aria-haspopup="menu" aria-expanded={open} onClick={() => onOpenChange(!open)}>
        <Filter size={15} aria-hidden="true" />
        <span>Status</span>
        <strong>{value === 'all' ? 'All statuses' : STATUS_LABELS[value]}</strong>
        <ChevronDown size={15} aria-hidden="true" />
      </button>
      {open ? (
        <Menu label="Filter contacts by status" heading="Filter by status">
          {choices.map((choice) => (
            <button key={choice} type="button" role="menuitemradio" aria-checked={choice === value} onClick={() => onChange(choice)}>
              {choice === 'all' ? <i className="contacts-status-menu-dot" aria-hidden="true" /> : <Dot status={choice} />}
              <span>{choice === 'all' ? 'All statuses' : STATUS_LABELS[choice]}</span>
              {choice === value ? <Check size={14} aria-hidden="true" /> : null}
            </button>
          ))}
        </Menu>
      ) : null}
    </div>
  );
}

export function BulkStatusMenu({ open, onOpenChange, onChoose }: MenuProps & { onChoose: (status: ContactStatus) => void }) {
  const container = useOutsidePress(open, () => onOpenChange(false));
  return (
    <div ref={container} className="contacts-status-filter">
      <button type="button" className="secondary-button contacts-bulk-status-button" aria-haspopup="menu" aria-expanded={open}
        onClick={() => onOpenChange(!open)}>
        <ShieldAlert size={15} aria-hidden="true" />
        <span>Change status</span>
        <ChevronDown size={15} aria-hidden="true" />
      </button>
      {open ? (
        <Menu label="Change selected contacts status" heading="Change selected contacts to">
          {CONTACT_STATUSES.map((status) => (
            <button key={status} type="button" role="menuitem" onClick={() => onChoose(status)}>
              <Dot status={status} />
              <span>{STATUS_LABELS[status]}</span>
            </button>
          ))}
        </Menu>
      ) : null}
    </div>
  );
}
