import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStudioEditorStore } from '../store';
import { StandaloneStudioPage } from './StandaloneStudioPage';

const AUTOSAVE_KEY = 'velmora-studio-autosave-v1';
const DOCUMENT_KEY = 'velmora.studio.standalone.document.v1';

function autosavedName(): string | null {
  const text = window.localStorage.getItem(AUTOSAVE_KEY);
  return text ? (JSON.parse(text) as { document: { name: string } }).document.name : null;
}

function openMenu(label: string, item: RegExp) {
  fireEvent.click(screen.getByRole('button', { name: label }));
  fireEvent.click(screen.getByRole('menuitem', { name: item }));
}

beforeEach(() => window.localStorage.clear());
afterEach(cleanup);

describe('StandaloneStudioPage', () => {
  it('starts from a template or a blank document, replacing the history and keeping a draft', () => {
    render(<StandaloneStudioPage />);
    expect(screen.getByRole('heading', { level: 1, name: 'Velmora Studio' })).toBeTruthy();
    expect(screen.getByText('Autosave active')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Divider block' }));
    expect(useStudioEditorStore.getState().document.blocks.at(-1)?.type).toBe('divider');
    expect(screen.getByRole('button', { name: 'Undo' })).toHaveProperty('disabled', false);

    openMenu('Add', /Templates/);
    const gallery = screen.getByRole('dialog', { name: 'Template Library' });
    fireEvent.doubleClick(within(gallery).getByRole('article', { name: 'Order Confirmation' }));
    expect(screen.queryByRole('dialog', { name: 'Template Library' })).toBeNull();
    const state = useStudioEditorStore.getState();
    expect(state.document.name).toBe('Order Confirmation');
    expect(state.historyPast).toEqual([]);
    expect(screen.getByRole('button', { name: 'Undo' })).toHaveProperty('disabled', true);
    expect(autosavedName()).toBe('Order Confirmation');

    openMenu('Add', /Templates/);
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Template Library' })).getByRole('button', { name: /Blank/ }));
    expect(useStudioEditorStore.getState().document).toMatchObject({ name: 'Untitled Email', blocks: [], settings: { subject: '', preheader: '' } });
    expect(autosavedName()).toBe('Untitled Email');
    expect(screen.getByText('Start building your email')).toBeTruthy();
  });

  it('applies a theme as one step and inserts a section into the selected section', () => {
    render(<StandaloneStudioPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Theme' }));
    fireEvent.doubleClick(screen.getByRole('button', { name: /Bold Commerce/ }));
    const themed = useStudioEditorStore.getState();
    expect(themed.document.blocks[1].style.backgroundColor).toBe('#111111');
    expect(themed.historyPast).toHaveLength(1);

    const hero = themed.document.blocks[0];
    act(() => useStudioEditorStore.getState().selectBlock(hero.id, null));
    openMenu('Add', /Sections/);
    const library = screen.getByRole('dialog', { name: 'Section Library' });
    fireEvent.click(within(library).getByRole('article', { name: 'Compact Footer' }));
    fireEvent.click(within(library).getByRole('button', { name: 'Insert Section' }));
    const after = useStudioEditorStore.getState().document;
    expect(after.blocks).toHaveLength(2);
    expect(after.blocks[0].children.at(-1)?.name).toBe('Compact Footer');
  });

  it('saves on demand and makes a new canvas that replaces the stored document', async () => {
    render(<StandaloneStudioPage />);
    fireEvent.change(screen.getByLabelText('Email name'), { target: { value: 'Spring Sale' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    });
    expect(JSON.parse(window.localStorage.getItem(DOCUMENT_KEY) ?? '{}').name).toBe('Spring Sale');
    expect(document.querySelector('.standalone-studio-page__status')?.textContent).toMatch(/^Saved \d{2}:\d{2}/);
    expect(document.querySelector('.studio-status-bar__center')?.textContent).toMatch(/^Saved \d{2}:\d{2}/);

    fireEvent.click(screen.getByRole('button', { name: /New canvas/ }));
    expect(JSON.parse(window.localStorage.getItem(DOCUMENT_KEY) ?? '{}').name).toBe('Untitled Email');
    expect((screen.getByLabelText('Email name') as HTMLInputElement).value).toBe('Untitled Email');
    expect(screen.getByText('Autosave active')).toBeTruthy();
  });
});
