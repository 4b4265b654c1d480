import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStudioBlock } from '../model/blocks';
import type { StudioBlock } from '../model/types';
import { ComponentLibraryDialog } from './ComponentLibraryDialog';
import { readComponentLibrary } from './library';
import { SaveComponentDialog } from './SaveComponentDialog';

beforeEach(() => window.localStorage.clear());
afterEach(cleanup);

function heading(content: string): StudioBlock {
  return { ...createStudioBlock('heading'), name: 'Title', content };
}

describe('component dialogs', () => {
  it('saves a selection once and then shows the duplicate warning, which blocks saving', () => {
    const root = heading('Hello');
    const onSaved = vi.fn();
    const onClose = vi.fn();
    render(<SaveComponentDialog blocks={[root]} root={root} onSaved={onSaved} onClose={onClose} />);
    expect((screen.getByPlaceholderText('Example: Premium newsletter header') as HTMLInputElement).value).toBe('Title');
    fireEvent.change(screen.getByPlaceholderText('newsletter, premium, header'), { target: { value: 'Brand, brand , top' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save component' }));
    expect(onSaved).toHaveBeenCalledWith('Saved "Title" to the component library.');
    expect(readComponentLibrary()[0].tags).toEqual(['brand', 'top']);
    cleanup();

    render(<SaveComponentDialog blocks={[root]} root={{ ...root, id: 'other-id' }} onSaved={onSaved} onClose={onClose} />);
    expect(screen.getByRole('alert').textContent).toContain('A component with identical content already exists:');
    expect((screen.getByRole('button', { name: 'Save component' }) as HTMLButtonElement).disabled).toBe(true);
    expect(readComponentLibrary()).toHaveLength(1);
  });

  it('lists, searches, pins first and inserts components', () => {
    for (const [name, content] of [['Alpha', 'a'], ['Beta', 'b']]) {
      render(<SaveComponentDialog blocks={[heading(content)]} root={{ ...heading(content), name }} onSaved={() => undefined} onClose={() => undefined} />);
      fireEvent.change(screen.getByPlaceholderText('Example: Premium newsletter header'), { target: { value: name } });
      fireEvent.click(screen.getByRole('button', { name: 'Save component' }));
      cleanup();
    }
    const onInsert = vi.fn();
    render(<ComponentLibraryDialog onInsert={onInsert} onMessage={() => undefined} notify={() => undefined} onClose={() => undefined} />);
    expect(screen.getByText('2 reusable components · drag a card onto the canvas')).toBeTruthy();
    const titles = () => screen.getAllByRole('heading', { level: 3 }).map((element) => element.textContent?.trim());
    fireEvent.click(screen.getAllByRole('button', { name: 'Pin' })[1]);
    expect(titles()[0]).toContain('Alpha');
    fireEvent.change(screen.getByPlaceholderText('Search names, tags, categories...'), { target: { value: 'beta' } });
    expect(titles()).toEqual(['Beta']);
    fireEvent.click(screen.getByRole('button', { name: 'Insert' }));
    expect(onInsert.mock.calls[0][0].name).toBe('Beta');
    fireEvent.change(screen.getByPlaceholderText('Search names, tags, categories...'), { target: { value: 'nothing matches' } });
    expect(screen.getByText('No components found')).toBeTruthy();
  });

  it('focuses the search on Command or Control with F from anywhere inside the library', () => {
    render(<SaveComponentDialog blocks={[heading('a')]} root={heading('a')} onSaved={() => undefined} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Save component' }));
    cleanup();
    render(<ComponentLibraryDialog onInsert={() => undefined} onMessage={() => undefined} notify={() => undefined} onClose={() => undefined} />);
    const search = screen.getByPlaceholderText('Search names, tags, categories...');
    for (const modifier of [{ ctrlKey: true }, { metaKey: true }]) {
      const pin = screen.getByRole('button', { name: /^(Pin|Unpin)$/ });
      pin.focus();
      const event = fireEvent.keyDown(pin, { key: 'f', ...modifier });
      expect(event).toBe(false);
      expect(document.activeElement).toBe(search);
    }
    const pin = screen.getByRole('button', { name: /^(Pin|Unpin)$/ });
    pin.focus();
    fireEvent.keyDown(pin, { key: 'f' });
    expect(document.activeElement).toBe(pin);
  });
});
