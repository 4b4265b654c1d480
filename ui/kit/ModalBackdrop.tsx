import { useEffect, useRef, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { focusableWithin, isTopDialog, pushDialog, removeDialog } from './dialogStack';

export interface ModalBackdropProps {
  // Called when the user asks to leave: Escape, or a press on the backdrop itself.
  onClose: () => void;
  closeOnEscape?: boolean;
  closeOnBackdrop?: boolean;
  className?: string;
  children?: ReactNode;
}

// The "modal-backdrop" layer of a dialog in the kit's style. The dialog itself is the child
// (with its own role and labels). While open, keyboard focus stays inside it and returns to
// where it was when the dialog closes.
export function ModalBackdrop({ onClose, closeOnEscape = true, closeOnBackdrop = true, className = '', children }: ModalBackdropProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  const latest = useRef({ onClose, closeOnEscape });
  latest.current = { onClose, closeOnEscape };

  useEffect(() => {
    const entry = pushDialog();
    const previouslyFocused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const container = backdrop.current;
    if (container && !container.contains(document.activeElement)) {
      const preferred = container.querySelector<HTMLElement>('[autofocus], [data-autofocus]');
      (preferred ?? focusableWithin(container)[0] ?? container).focus();
    }

    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
      if (!isTopDialog(entry) || !latest.current.closeOnEscape) return;
      event.preventDefault();
      latest.current.onClose();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      removeDialog(entry);
      if (previouslyFocused && previouslyFocused.isConnected) previouslyFocused.focus();
    };
  }, []);

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (closeOnBackdrop && event.target === event.currentTarget) onClose();
  };

  // Tab and Shift+Tab cycle through the dialog's own controls.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab' || !backdrop.current) return;
    const focusable = focusableWithin(backdrop.current);
    if (focusable.length === 0) {
      event.preventDefault();
      return;
    }
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === backdrop.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div
      ref={backdrop}
      className={`modal-backdrop ${className}`.trim()}
      tabIndex={-1}
      onMouseDown={onMouseDown}
      onKeyDown={onKeyDown}
    >
      {children}
    </div>
  );
}
