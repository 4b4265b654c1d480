import type { ReactNode } from 'react';
import { X } from 'lucide-react';
import { ModalBackdrop } from '../../kit';

interface DialogFrameProps {
  className: string;
  kicker: string;
  title: string;
  titleId: string;
  closeLabel: string;
  onClose: () => void;
  // While false, Escape, the backdrop and the close button do nothing.
  closable?: boolean;
  closeOnEscape?: boolean;
  closeOnBackdrop?: boolean;
  role?: 'dialog' | 'alertdialog';
  children: ReactNode;
  footer?: ReactNode;
}

// A dialog of the Contacts page: kicker, title and close button over its body and footer.
export function DialogFrame({
  className,
  kicker,
  title,
  titleId,
  closeLabel,
  onClose,
  closable = true,
  closeOnEscape = true,
  closeOnBackdrop = true,
  role = 'dialog',
  children,
  footer,
}: DialogFrameProps) {
  const close = () => {
    if (closable) onClose();
  };
  return (
    <ModalBackdrop onClose={close} closeOnEscape={closeOnEscape} closeOnBackdrop={closeOnBackdrop}>
      <div className={`contacts-dialog ${className}`} role={role} aria-modal="true" aria-labelledby={titleId}>
        <header className="contacts-dialog-header">
          <div>
            <span className="panel-kicker">{kicker}</span>
            <h2 id={titleId}>{title}</h2>
          </div>
          <button type="button" className="modal-close-button" aria-label={closeLabel} onClick={close} disabled={!closable}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="contacts-dialog-body">{children}</div>
        {footer ? <footer className="contacts-dialog-footer">{footer}</footer> : null}
      </div>
    </ModalBackdrop>
  );
}

export function Figure({ label, value }: { label: string; value: number }) {
  return (
    <div className="contacts-figure">
      <span>{label}</span>
      <strong>{value.toLocaleString()}</strong>
    </div>
  );
}
