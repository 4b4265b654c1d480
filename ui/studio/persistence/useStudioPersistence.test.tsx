import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDefaultStudioDocument } from '../model/blocks';
import { useStudioEditorStore as store } from '../store/studioEditorStore';
import { writeStudioAutosave } from './autosave';
import { useStudioPersistence } from './useStudioPersistence';

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('editor persistence', () => {
  it('saves on Mod+S even from a field; unloading saves first and asks only when that fails', async () => {
    const save = vi.fn();
    const document = createDefaultStudioDocument();
    const { result } = renderHook(() => useStudioPersistence(document, { save }));
    expect(result.current.saveState).toBe('saved');
    expect(store.getState().document.id).toBe(document.id);

    act(() => store.getState().updateDocument((copy) => void (copy.name = 'Edited')));
    expect(result.current.saveState).toBe('unsaved');
    save.mockImplementationOnce(() => {
      throw new Error('Storage is full.');
    });
    const unload = new Event('beforeunload', { cancelable: true });
    act(() => void window.dispatchEvent(unload));
    expect(unload.defaultPrevented).toBe(true);
    expect(result.current.saveState).toBe('error');
    save.mockClear();

    const input = window.document.createElement('input');
    window.document.body.appendChild(input);
    const key = new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true });
    await act(async () => {
      input.dispatchEvent(key);
    });
    expect(key.defaultPrevented).toBe(true);
    expect(save).toHaveBeenCalledTimes(1);
    expect(save.mock.calls[0][0].name).toBe('Edited');
    expect(result.current.saveState).toBe('saved');
    const clean = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(clean);
    expect(clean.defaultPrevented).toBe(false);
    input.remove();
  });

  it('offers a newer draft without starting a snapshot of its own, and discards it on request', () => {
    vi.useFakeTimers();
    const document = createDefaultStudioDocument();
    vi.setSystemTime(Date.parse(document.updatedAt) + 5000);
    writeStudioAutosave({ ...document, name: 'Draft' });
    const { result } = renderHook(() => useStudioPersistence(document, { save: () => undefined }));
    expect(result.current.draft?.document.name).toBe('Draft');
    act(() => {
      vi.advanceTimersByTime(5000);
    });
    expect(JSON.parse(window.localStorage.getItem('velmora-studio-autosave-v1')!).document.name).toBe('Draft');
    act(() => result.current.discardDraft());
    expect(result.current.draft).toBeNull();
    expect(window.localStorage.getItem('velmora-studio-autosave-v1')).toBeNull();
  });
});
