import type { ReactNode } from 'react';
import { X } from 'lucide-react';
import { ModalBackdrop } from '../../kit';

export interface StudioDialogProps {
  title: string;
  subtitle?: string;
  onClose: () => void;
  closeLabel?: string;
  className?: string;
  footer?: ReactNode;
  children?: ReactNode;
  closeOnBackdrop?: boolean;
}

// A studio dialog: centred over a full-window backdrop, closed by its close button, Escape or a
// press on the backdrop.
export function StudioDialog({ title, subtitle, onClose, closeLabel = 'Close', className = '', footer, children, closeOnBackdrop = true }: StudioDialogProps) {
  return (
    <ModalBackdrop onClose={onClose} className="studio-dialog-backdrop" closeOnBackdrop={closeOnBackdrop}>
      <section className={`studio-dialog ${className}`.trim()} role="dialog" aria-modal="true" aria-label={title}>
        <header className="studio-dialog__header">
          <div>
            <h2>{title}</h2>
            {subtitle ? <p>{subtitle}</p> : null}
          </div>
          <button type="button" className="studio-icon-button" title={closeLabel} aria-label={closeLabel} onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <div className="studio-dialog__body">{children}</div>
        {footer ? <footer className="studio-dialog__footer">{footer}</footer> : null}
      </section>
    </ModalBackdrop>
  );
}
