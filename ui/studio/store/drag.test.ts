import { afterEach, describe, expect, it, vi } from 'vitest';
import { beginStudioDrag, clearStudioDrag, endStudioDrag, markStudioDragHandled, readStudioDragPayload, setStudioDragTarget, STUDIO_FALLBACK_DROP_EVENT, writeStudioDragData } from './drag';
import { matchStudioShortcut, type StudioKeyEventLike } from './shortcuts';

function data(entries: Record<string, string>) {
  return { getData: (format: string) => entries[format] ?? '' };
}

afterEach(() => clearStudioDrag());

describe('reading a drag', () => {
  const long = 'x'.repeat(201);
  it.each([
    [{ 'application/x-velmora-studio-component': ' comp-1 ', 'application/x-velmora-studio-block': 'text' }, { kind: 'component', componentId: 'comp-1' }],
    [{ 'application/x-velmora-studio-block': 'image' }, { kind: 'new', type: 'image' }],
    [{ 'application/x-velmora-studio-block': 'video', 'application/x-velmora-studio-existing-block': 'b-1' }, { kind: 'existing', blockId: 'b-1' }],
    [{ 'application/x-velmora-studio-existing-block': long }, null],
    [{ 'text/plain': '{"source":"velmora-studio","kind":"new","type":"divider"}' }, { kind: 'new', type: 'divider' }],
    [{ 'text/plain': '{"source":"velmora-studio","kind":"existing","blockId":"  "}' }, null],
    [{ 'text/plain': '{"source":"elsewhere","kind":"new","type":"text"}' }, null],
    [{ 'text/plain': 'just words' }, null],
    [{}, null],
  ])('%o gives %o', (entries, payload) => {
    expect(readStudioDragPayload(data(entries))).toEqual(payload);
  });

  it('falls back on the drag in progress when the data gives nothing', () => {
    beginStudioDrag({ kind: 'existing', blockId: 'moving' });
    expect(readStudioDragPayload(data({ 'text/plain': 'words' }))).toEqual({ kind: 'existing', blockId: 'moving' });
    expect(readStudioDragPayload(data({ 'text/plain': '{"source":"x"}' }))).toBeNull();
  });

  it('round-trips what it writes', () => {
    const written: Record<string, string> = {};
    const transfer = { getData: (format: string) => written[format] ?? '', setData: (format: string, value: string) => void (written[format] = value), effectAllowed: '' };
    writeStudioDragData(transfer, { kind: 'component', componentId: 'c-9' });
    expect(transfer.effectAllowed).toBe('copy');
    expect(JSON.parse(written['text/plain'])).toEqual({ source: 'velmora-studio', kind: 'component', componentId: 'c-9' });
    expect(readStudioDragPayload(transfer)).toEqual({ kind: 'component', componentId: 'c-9' });
  });

  it('raises the fallback drop only for an unhandled drag with a target', () => {
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(STUDIO_FALLBACK_DROP_EVENT, listener);
    beginStudioDrag({ kind: 'new', type: 'text' });
    setStudioDragTarget('sec', Number.NaN);
    endStudioDrag();
    beginStudioDrag({ kind: 'new', type: 'text' });
    setStudioDragTarget(null, 2);
    markStudioDragHandled();
    endStudioDrag();
    window.removeEventListener(STUDIO_FALLBACK_DROP_EVENT, listener);
    expect(seen).toEqual([{ payload: { kind: 'new', type: 'text' }, target: { parentId: 'sec', index: 0 } }]);
  });
});

describe('shortcuts', () => {
  const key = (key: string, extra: Partial<StudioKeyEventLike> = {}): StudioKeyEventLike => ({ key, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, ...extra });
  const input = document.createElement('input');
  it.each([
    [key('z', { ctrlKey: true }), 'undo'],
    [key('Z', { metaKey: true, shiftKey: true }), 'redo'],
    [key('y', { ctrlKey: true }), 'redo'],
    [key('=', { ctrlKey: true }), 'zoom-in'],
    [key('F', { ctrlKey: true, shiftKey: true }), 'fit'],
    [key('V', { shiftKey: true }), 'distribute'],
    [key('v', { ctrlKey: true }), 'paste'],
    [key('c'), 'align-center'],
    [key('C', { shiftKey: true }), null],
    [key('l', { altKey: true }), null],
    [key('Backspace'), 'delete'],
    [key('?', { shiftKey: true }), 'shortcuts'],
    [key('Escape'), 'escape'],
    [key('z', { ctrlKey: true, target: input }), null],
  ])('%o runs %s', (event, action) => {
    expect(matchStudioShortcut(event)).toBe(action);
  });
});

describe('running shortcuts', () => {
  it('deletes every selected block for several, and Escape closes dialogs and clears the selection', async () => {
    const { useStudioEditorStore } = await import('./studioEditorStore');
    const { handleStudioKeyDown } = await import('./runShortcut');
    const { createDefaultStudioDocument, createStudioBlock } = await import('../model/blocks');
    const blocks = ['a', 'b', 'c'].map((id) => ({ ...createStudioBlock('text'), id }));
    useStudioEditorStore.getState().resetStudio({ ...createDefaultStudioDocument(), blocks });
    useStudioEditorStore.getState().selectBlocks(['a', 'c']);
    const press = (key: string, extra: Partial<KeyboardEvent> = {}) => {
      const preventDefault = vi.fn();
      const event = { key, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, target: document.body, ...extra, preventDefault };
      const handled = handleStudioKeyDown(event, { closeAll });
      return { handled, prevented: preventDefault.mock.calls.length > 0 };
    };
    const closeAll = vi.fn();
    expect(press('Delete')).toEqual({ handled: true, prevented: true });
    expect(useStudioEditorStore.getState().document.blocks.map((block) => block.id)).toEqual(['b']);
    press('z', { ctrlKey: true });
    expect(useStudioEditorStore.getState().document.blocks).toHaveLength(3);
    useStudioEditorStore.getState().selectBlock('b');
    press('Escape');
    expect(closeAll).toHaveBeenCalled();
    expect(useStudioEditorStore.getState().selection.blockId).toBeNull();
    press('=', { metaKey: true });
    expect(useStudioEditorStore.getState().ui.zoom).toBe(110);
    expect(press('x')).toEqual({ handled: false, prevented: false });
  });
});
