import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDefaultStudioDocument } from '../model/blocks';
import { StudioImportExportDialog } from './StudioImportExportDialog';

afterEach(cleanup);

function open(document = createDefaultStudioDocument()) {
  const onImport = vi.fn();
  const onClose = vi.fn();
  const notify = vi.fn();
  render(<StudioImportExportDialog open document={document} onClose={onClose} onImport={onImport} notify={notify} />);
  return { onImport, onClose, notify, document };
}

describe('import and export dialog', () => {
  it('shows the readiness of the pre-send check', () => {
    const withoutUnsubscribe = createDefaultStudioDocument();
    withoutUnsubscribe.blocks[1].content = 'Unsubscribe | Privacy Policy';
    open(withoutUnsubscribe);
    expect(screen.getByText('Export readiness: 82/100')).toBeTruthy();
    expect(screen.getByText('1 error · 0 warnings')).toBeTruthy();
  });

  it('refuses pasted text that is not a document, keeping the editor as it was', () => {
    const { onImport, notify } = open();
    const area = screen.getByPlaceholderText('Paste an Velmora Studio document JSON object here');
    fireEvent.change(area, { target: { value: '{"id":"x","name":"n","settings":{},"blocks":[]}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import Pasted JSON' }));
    expect(screen.getByText('This JSON does not contain a valid Velmora Studio document.')).toBeTruthy();
    expect(notify).toHaveBeenCalledWith('error', 'Import failed', 'This JSON does not contain a valid Velmora Studio document.');
    expect(onImport).not.toHaveBeenCalled();
    fireEvent.change(area, { target: { value: '{' } });
    expect(screen.queryByText('This JSON does not contain a valid Velmora Studio document.')).toBeNull();
  });

  it('imports a pasted document and closes', () => {
    const { onImport, onClose, notify, document } = open();
    fireEvent.change(screen.getByPlaceholderText('Paste an Velmora Studio document JSON object here'), { target: { value: JSON.stringify({ ...document, name: 'Pasted' }) } });
    fireEvent.click(screen.getByRole('button', { name: 'Import Pasted JSON' }));
    expect(onImport.mock.calls[0][0]).toMatchObject({ id: document.id, name: 'Pasted' });
    expect(notify).toHaveBeenCalledWith('success', 'Studio document imported', 'Pasted is now open in the editor.');
    expect(onClose).toHaveBeenCalled();
  });

  it('downloads an export and names it in the notification', async () => {
    const { notify } = open();
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    fireEvent.click(screen.getByRole('button', { name: /Export ZIP Package/ }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0][0]).toBe('success');
    expect(notify.mock.calls[0][1]).toBe('Email package downloaded');
    expect(notify.mock.calls[0][2]).toMatch(/^untitled-email-package\.zip • \d+\.\d KB$/);
  });
});
