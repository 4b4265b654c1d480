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

    // The open design was worked on: "New canvas" asks first, and "Keep design" keeps it.
    fireEvent.click(screen.getByRole('button', { name: /New canvas/ }));
    const ask = screen.getByRole('dialog', { name: 'Start a new canvas?' });
    fireEvent.click(within(ask).getByRole('button', { name: 'Keep design' }));
    expect(screen.queryByRole('dialog', { name: 'Start a new canvas?' })).toBeNull();
    expect((screen.getByLabelText('Email name') as HTMLInputElement).value).toBe('Spring Sale');
    expect(JSON.parse(window.localStorage.getItem(DOCUMENT_KEY) ?? '{}').name).toBe('Spring Sale');

    fireEvent.click(screen.getByRole('button', { name: /New canvas/ }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Start a new canvas?' })).getByRole('button', { name: 'Discard and start new' }));
    expect(JSON.parse(window.localStorage.getItem(DOCUMENT_KEY) ?? '{}').name).toBe('Untitled Email');
    expect((screen.getByLabelText('Email name') as HTMLInputElement).value).toBe('Untitled Email');
    expect(screen.getByText('Autosave active')).toBeTruthy();

    // A canvas nobody has touched yet is replaced without a question.
    const untouched = useStudioEditorStore.getState().document.id;
    fireEvent.click(screen.getByRole('button', { name: /New canvas/ }));
    expect(screen.queryByRole('dialog', { name: 'Start a new canvas?' })).toBeNull();
    expect(useStudioEditorStore.getState().document.id).not.toBe(untouched);
  });

  it.each([
    { way: 'Escape', leave: () => fireEvent.keyDown(document, { key: 'Escape' }) },
    { way: 'the close button', leave: () => fireEvent.click(screen.getByRole('button', { name: 'Keep the open design' })) },
    { way: 'the backdrop', leave: () => fireEvent.mouseDown(document.querySelector('.studio-dialog-backdrop') as Element) },
  ])('$way answers "New canvas" by keeping the open design', ({ leave }) => {
    render(<StandaloneStudioPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Divider block' }));
    fireEvent.click(screen.getByRole('button', { name: /New canvas/ }));
    expect(screen.getByRole('dialog', { name: 'Start a new canvas?' })).toBeTruthy();
    leave();
    expect(screen.queryByRole('dialog', { name: 'Start a new canvas?' })).toBeNull();
    expect(useStudioEditorStore.getState().document.blocks.at(-1)?.type).toBe('divider');
  });
});

describe('leaving, quitting and recovering', () => {
  const stored = () => JSON.parse(window.localStorage.getItem(DOCUMENT_KEY) ?? '{}') as { name?: string; blocks?: Array<{ type: string }> };

  it('an edit made just before leaving the page is saved on the way out', () => {
    const view = render(<StandaloneStudioPage />);
    fireEvent.change(screen.getByLabelText('Email name'), { target: { value: 'Left at once' } });
    expect(stored().name).toBeUndefined();
    view.unmount();
    expect(stored().name).toBe('Left at once');
  });

  it('the quit flush saves an edit still waiting for its timer', async () => {
    render(<StandaloneStudioPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Divider block' }));
    expect(stored().blocks).toBeUndefined();
    await act(() => window.velmoraBeforeQuit!());
    expect(stored().blocks?.at(-1)?.type).toBe('divider');
  });

  it('closing the window saves first and asks only when the document could not be saved', () => {
    render(<StandaloneStudioPage />);
    fireEvent.change(screen.getByLabelText('Email name'), { target: { value: 'Saved on close' } });
    const saved = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(saved);
    expect(saved.defaultPrevented).toBe(false);
    expect(stored().name).toBe('Saved on close');

    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (key === DOCUMENT_KEY) throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, key, value);
    };
    const quiet = console.error;
    console.error = () => undefined;
    try {
      fireEvent.change(screen.getByLabelText('Email name'), { target: { value: 'Cannot be stored' } });
      const refused = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(refused);
      expect(refused.defaultPrevented).toBe(true);
    } finally {
      Storage.prototype.setItem = setItem;
      console.error = quiet;
    }
  });

  it.each(['Retry Studio', 'Clear Studio data and retry'])('"%s" brings the editor back after a document failed to render', (button) => {
    const quiet = console.error;
    console.error = () => undefined;
    try {
      render(<StandaloneStudioPage />);
      fireEvent.change(screen.getByLabelText('Email name'), { target: { value: 'Good' } });
      act(() => window.dispatchEvent(new Event('beforeunload', { cancelable: true })));
      expect(stored().name).toBe('Good');
      // A block without a style: the canvas cannot draw it.
      const broken = { ...useStudioEditorStore.getState().document, name: 'Broken' };
      broken.blocks = [{ id: 'bad', type: 'text', name: 'Bad', children: [] } as unknown as (typeof broken.blocks)[number]];
      act(() => useStudioEditorStore.getState().setDocument(broken));
      expect(screen.getByRole('alert').className).toBe('studio-crash-panel');
      // Tearing down the failed editor saved nothing of the broken document.
      expect(stored().name).toBe('Good');

      fireEvent.click(screen.getByRole('button', { name: button }));
      expect(document.querySelector('.studio-crash-panel')).toBeNull();
      expect((screen.getByLabelText('Email name') as HTMLInputElement).value).toBe(button === 'Retry Studio' ? 'Good' : 'Untitled Email');
    } finally {
      console.error = quiet;
    }
  });
});
