import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { ModalBackdrop } from './ModalBackdrop';

afterEach(cleanup);

function Dialog({ name, onClose, ...options }: { name: string; onClose: () => void; closeOnEscape?: boolean; closeOnBackdrop?: boolean }) {
  return (
    <ModalBackdrop onClose={onClose} {...options}>
      <div role="dialog" aria-modal="true" aria-label={name}>
        <button type="button">{`${name} first`}</button>
        <button type="button">{`${name} last`}</button>
      </div>
    </ModalBackdrop>
  );
}

function backdropOf(name: string): HTMLElement {
  return screen.getByRole('dialog', { name }).parentElement!;
}

describe('ModalBackdrop', () => {
  it('closes on Escape and on a press on the backdrop itself, not on a press inside the dialog', () => {
    const onClose = vi.fn();
    render(<Dialog name="Edit" onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Edit first' }));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdropOf('Edit'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['closeOnEscape off ignores Escape', { closeOnEscape: false }, 'escape'],
    ['closeOnBackdrop off ignores the backdrop', { closeOnBackdrop: false }, 'backdrop'],
  ] as const)('%s', (_name, options, action) => {
    const onClose = vi.fn();
    render(<Dialog name="Locked" onClose={onClose} {...options} />);
    if (action === 'escape') fireEvent.keyDown(document.body, { key: 'Escape' });
    else fireEvent.mouseDown(backdropOf('Locked'));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('Escape closes only the dialog on top', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <>
        <Dialog name="Outer" onClose={outer} />
        <Dialog name="Inner" onClose={inner} />
      </>,
    );
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });

  it('moves focus into the dialog, keeps Tab inside and gives focus back when it closes', () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Open
          </button>
          {open ? <Dialog name="Focus" onClose={() => setOpen(false)} /> : null}
        </>
      );
    }
    render(<Opener />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    const first = screen.getByRole('button', { name: 'Focus first' });
    const last = screen.getByRole('button', { name: 'Focus last' });
    expect(document.activeElement).toBe(first);
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
