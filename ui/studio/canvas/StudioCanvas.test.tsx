import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultCanvasPreferences } from '../layout/canvasPreferences';
import { createStudioBlock } from '../model/blocks';
import type { StudioBlock, StudioDocument } from '../model/types';
import { STUDIO_FALLBACK_DROP_EVENT } from '../store/drag';
import { StudioCanvas, type StudioCanvasProps } from './StudioCanvas';

function documentOf(blocks: StudioBlock[]): StudioDocument {
  return {
    id: 'document-1',
    name: 'Test',
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    settings: { width: 640, backgroundColor: '#f3f4f6', contentBackgroundColor: '#ffffff', preheader: '', subject: '' },
    blocks,
  };
}

function block(type: Parameters<typeof createStudioBlock>[0], id: string, extra: Partial<StudioBlock> = {}): StudioBlock {
  return { ...createStudioBlock(type), id, ...extra };
}

function renderCanvas(doc: StudioDocument, overrides: Partial<StudioCanvasProps> = {}) {
  const ops = {
    onSelect: vi.fn(),
    onUpdateContent: vi.fn(),
    onUpdateStyle: vi.fn(),
    onDropNew: vi.fn(),
    onMoveBlock: vi.fn(),
    onDropComponent: vi.fn(),
    onOpenContextMenu: vi.fn(),
  };
  const canvas = (changes: Partial<StudioCanvasProps>) => (
    <StudioCanvas
      document={doc}
      primaryId={null}
      selectedIds={[]}
      device="desktop"
      zoom={100}
      preview={false}
      preferences={defaultCanvasPreferences()}
      linkedStatuses={{}}
      {...ops}
      {...changes}
    />
  );
  const view = render(canvas(overrides));
  return { ...view, ops, redraw: (changes: Partial<StudioCanvasProps>) => view.rerender(canvas(changes)) };
}

function dragData(values: Record<string, string>) {
  return { getData: (type: string) => values[type] ?? '', types: Object.keys(values), dropEffect: 'none' };
}

afterEach(cleanup);

describe('StudioCanvas', () => {
  it('drops a palette block at the zone it lands on, inside a section', () => {
    const section = block('section', 'section-1', { children: [block('text', 'text-1'), block('text', 'text-2')] });
    const { container, ops } = renderCanvas(documentOf([section]));
    const zone = container.querySelector('[data-drop-parent-id="section-1"][data-drop-position="2"]') as HTMLElement;
    expect(zone).not.toBeNull();
    fireEvent.dragOver(zone, { dataTransfer: dragData({ 'application/x-velmora-studio-block': 'button' }) });
    expect(zone.className).toBe('studio-drop-zone');
    fireEvent.drop(zone, { dataTransfer: dragData({ 'application/x-velmora-studio-block': 'button' }) });
    expect(ops.onDropNew).toHaveBeenCalledWith('button', 'section-1', 2);
  });

  it('moves and inserts components from drops and from the fallback drop event', () => {
    const { container, ops } = renderCanvas(documentOf([block('text', 'text-1')]));
    const top = container.querySelector('[data-drop-parent-id=""][data-drop-position="0"]') as HTMLElement;
    fireEvent.drop(top, { dataTransfer: dragData({ 'application/x-velmora-studio-existing-block': ' text-1 ' }) });
    expect(ops.onMoveBlock).toHaveBeenCalledWith('text-1', null, 0);
    act(() => {
      window.dispatchEvent(new CustomEvent(STUDIO_FALLBACK_DROP_EVENT, { detail: { payload: { kind: 'component', componentId: 'component-9' }, target: { parentId: null, index: 1 } } }));
    });
    expect(ops.onDropComponent).toHaveBeenCalledWith('component-9', null, 1);
  });

  it('a drop ends the drag even when its handle is gone before its dragend, so a later text drag moves nothing', () => {
    const section = block('section', 'section-1', { children: [] });
    const doc = documentOf([block('text', 'text-1'), section]);
    const { container, ops, redraw } = renderCanvas(doc, { primaryId: 'text-1', selectedIds: ['text-1'] });
    const handle = container.querySelector('[title="Drag block"]') as HTMLElement;
    fireEvent.dragStart(handle, { dataTransfer: { setData: vi.fn(), effectAllowed: 'all' } });
    const inside = container.querySelector('[data-drop-parent-id="section-1"][data-drop-position="0"]') as HTMLElement;
    fireEvent.dragOver(inside, { dataTransfer: dragData({}) });
    fireEvent.drop(inside, { dataTransfer: dragData({}) });
    expect(ops.onMoveBlock).toHaveBeenCalledTimes(1);
    expect(ops.onMoveBlock).toHaveBeenCalledWith('text-1', 'section-1', 0);
    // The moved block is drawn elsewhere now: its old handle is gone and its dragend never comes.
    redraw({ primaryId: null, selectedIds: [] });
    const stage = container.querySelector('.studio-email-stage') as HTMLElement;
    const text = dragData({ 'text/plain': 'some selected words' });
    fireEvent.dragOver(stage, { dataTransfer: text });
    fireEvent.drop(stage, { dataTransfer: text });
    const zone = container.querySelector('[data-drop-parent-id=""][data-drop-position="0"]') as HTMLElement;
    fireEvent.drop(zone, { dataTransfer: text });
    expect(ops.onMoveBlock).toHaveBeenCalledTimes(1);
    expect(container.querySelector('.studio-canvas')?.className).not.toContain('is-dragging');
  });

  it('selects on click, toggles with a modifier, and clears on the background', () => {
    const { container, ops } = renderCanvas(documentOf([block('divider', 'divider-1')]));
    const divider = container.querySelector('[data-studio-block-id="divider-1"]') as HTMLElement;
    fireEvent.click(divider);
    expect(ops.onSelect).toHaveBeenLastCalledWith('divider-1', null, false);
    fireEvent.click(divider, { shiftKey: true });
    expect(ops.onSelect).toHaveBeenLastCalledWith('divider-1', null, true);
    fireEvent.click(container.querySelector('.studio-canvas') as HTMLElement);
    expect(ops.onSelect).toHaveBeenLastCalledWith(null, null, false);
    fireEvent.contextMenu(divider, { clientX: 40, clientY: 50 });
    expect(ops.onOpenContextMenu).toHaveBeenCalledWith({ x: 40, y: 50 }, 'divider-1');
  });

  it('gives a locked primary block no resize handles, no drag and read-only text', () => {
    const { container } = renderCanvas(documentOf([block('text', 'text-1', { locked: true })]), { primaryId: 'text-1', selectedIds: ['text-1'] });
    const view = container.querySelector('[data-studio-block-id="text-1"]') as HTMLElement;
    expect(view.className).toContain('is-locked');
    expect(view.querySelector('.studio-resize-handles')).toBeNull();
    const handle = view.querySelector('[title="Unlock block to move"]') as HTMLElement;
    expect(handle.getAttribute('draggable')).toBe('false');
    expect(view.querySelector('[contenteditable="true"]')).toBeNull();
  });

  it('shows all seven handles on an unlocked primary block', () => {
    const { container } = renderCanvas(documentOf([block('text', 'text-1')]), { primaryId: 'text-1', selectedIds: ['text-1'] });
    expect(container.querySelectorAll('.studio-resize-handle')).toHaveLength(7);
    expect(container.querySelector('[title="Drag block"]')?.getAttribute('draggable')).toBe('true');
  });

  it('draws no hidden block, and a spacer without padding 8 px high', () => {
    const spacer = block('spacer', 'spacer-1');
    spacer.style.padding = { top: 0, right: 0, bottom: 0, left: 0 };
    const { container } = renderCanvas(documentOf([block('section', 'hidden-1', { hidden: true, children: [block('text', 'inner')] }), spacer]));
    expect(container.querySelector('[data-studio-block-id="hidden-1"]')).toBeNull();
    expect(container.querySelector('[data-studio-block-id="inner"]')).toBeNull();
    const shown = container.querySelector('[data-studio-block-id="spacer-1"]') as HTMLElement;
    expect(shown.getAttribute('aria-label')).toBe('Spacer 8 pixels');
    expect(shown.style.height).toBe('8px');
  });

  it('in Preview mode hides unconfigured social links and never makes a script link live', () => {
    const social = block('social', 'social-1');
    social.socialLinks = [
      { platform: 'facebook', label: 'Facebook', url: 'https://facebook.example/acme', enabled: true },
      { platform: 'instagram', label: 'Instagram', url: '', enabled: true },
      { platform: 'linkedin', label: 'LinkedIn', url: 'https://linkedin.example', enabled: false },
    ];
    const button = block('button', 'button-1', { href: 'JavaScript:alert(1)' });
    const doc = documentOf([social, button]);

    const design = renderCanvas(doc);
    expect(Array.from(design.container.querySelectorAll('.studio-social-list li')).map((item) => item.textContent)).toEqual(['fFacebook', '◎Instagram']);
    expect(design.container.querySelectorAll('[data-studio-drop-zone]')).toHaveLength(3);
    cleanup();

    const preview = renderCanvas(doc, { preview: true });
    const links = Array.from(preview.container.querySelectorAll('.studio-social-list a'));
    expect(links.map((link) => [link.textContent, link.getAttribute('href'), link.getAttribute('rel')])).toEqual([['fFacebook', 'https://facebook.example/acme', 'noreferrer']]);
    expect(preview.container.querySelector('.studio-button-link')?.hasAttribute('href')).toBe(false);
    expect(preview.container.querySelectorAll('[data-studio-drop-zone]')).toHaveLength(0);
  });

  it('shows rich text only after sanitising it', () => {
    const text = block('text', 'text-1', { content: 'Hi <img src="x" onerror="window.__ran = 1"><script>window.__ran = 2</script><b onclick="x()">there</b>' });
    const { container } = renderCanvas(documentOf([text]), { preview: true });
    const view = container.querySelector('[data-studio-block-id="text-1"]') as HTMLElement;
    expect(view.querySelector('script, img, [onerror], [onclick]')).toBeNull();
    expect(view.textContent).toContain('Hi');
    expect(view.querySelector('b')?.textContent).toBe('there');
  });

  it('reports typed text as normalised HTML without overwriting the editing area', () => {
    const { container, ops } = renderCanvas(documentOf([block('text', 'text-1', { content: 'Hello' })]), { primaryId: 'text-1', selectedIds: ['text-1'] });
    const area = container.querySelector('.studio-rich-text-editor') as HTMLElement;
    expect(area.innerHTML).toBe('Hello');
    area.innerHTML = 'Hello<div>World</div><div><br></div>';
    fireEvent.input(area);
    expect(ops.onUpdateContent).toHaveBeenLastCalledWith('text-1', 'Hello<br>World');
  });

  it('shows the linked-instance badge with its status and versions', () => {
    const instance = block('section', 'section-1', { linkedComponent: { componentId: 'component-1', componentVersion: 1, linkedAt: '2025-01-01T00:00:00.000Z', detached: false, detachedAt: null } });
    const { container } = renderCanvas(documentOf([instance]), {
      linkedStatuses: { 'section-1': { status: 'outdated', componentName: 'Hero', instanceVersion: 1, masterVersion: 2 } },
    });
    const badge = container.querySelector('.studio-linked-status-badge') as HTMLElement;
    expect(badge.className).toContain('studio-linked-status-badge--outdated');
    expect(badge.textContent).toBe('Update available');
    expect(badge.getAttribute('title')).toBe('Hero · Instance v1 · Master v2');
  });
});
