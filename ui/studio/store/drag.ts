// Drag payloads of the studio: what a native drag carries, how a drop is read back, and the drag
// in progress that the canvas falls back on when a drop carries no readable data.

import { isStudioBlockType, type StudioBlockType } from '../model/types';

export type StudioDragPayload =
  | { kind: 'new'; type: StudioBlockType }
  | { kind: 'existing'; blockId: string }
  | { kind: 'component'; componentId: string };

export interface StudioDropTarget {
  parentId: string | null;
  index: number;
}

export const STUDIO_DRAG_TYPES = {
  block: 'application/x-velmora-studio-block',
  existing: 'application/x-velmora-studio-existing-block',
  component: 'application/x-velmora-studio-component',
  text: 'text/plain',
} as const;

export const STUDIO_FALLBACK_DROP_EVENT = 'velmora-studio-fallback-drop';

export interface StudioFallbackDropDetail {
  payload: StudioDragPayload;
  target: StudioDropTarget;
}

// The part of a DataTransfer the studio reads and writes.
export interface DragData {
  getData(format: string): string;
  setData?(format: string, value: string): void;
  effectAllowed?: string;
}

function dragId(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed.length >= 1 && trimmed.length <= 200 ? trimmed : null;
}

function read(data: DragData, format: string): string {
  try {
    return data.getData(format) ?? '';
  } catch {
    return '';
  }
}

// The payload of a drop or drag-over event; the first rule that matches wins, and the drag in
// progress answers when the data gives nothing.
export function readStudioDragPayload(data: DragData | null | undefined): StudioDragPayload | null {
  if (data) {
    const component = dragId(read(data, STUDIO_DRAG_TYPES.component));
    if (component) return { kind: 'component', componentId: component };
    const type = read(data, STUDIO_DRAG_TYPES.block);
    if (isStudioBlockType(type)) return { kind: 'new', type };
    const existing = dragId(read(data, STUDIO_DRAG_TYPES.existing));
    if (existing) return { kind: 'existing', blockId: existing };
    const text = read(data, STUDIO_DRAG_TYPES.text);
    if (text) {
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        value = undefined;
      }
      if (value !== undefined) return payloadFromJson(value);
    }
  }
  return activeDrag.payload;
}

function payloadFromJson(value: unknown): StudioDragPayload | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (record.source !== 'velmora-studio') return null;
  if (record.kind === 'new') return isStudioBlockType(record.type) ? { kind: 'new', type: record.type } : null;
  if (record.kind === 'existing') {
    const id = dragId(record.blockId);
    return id ? { kind: 'existing', blockId: id } : null;
  }
  if (record.kind === 'component') {
    const id = dragId(record.componentId);
    return id ? { kind: 'component', componentId: id } : null;
  }
  return null;
}

// Writes the data of a native drag of a document block or a component card.
export function writeStudioDragData(data: DragData, payload: Exclude<StudioDragPayload, { kind: 'new' }>): void {
  if (payload.kind === 'existing') {
    data.setData?.(STUDIO_DRAG_TYPES.existing, payload.blockId);
    data.setData?.(STUDIO_DRAG_TYPES.text, JSON.stringify({ source: 'velmora-studio', kind: 'existing', blockId: payload.blockId }));
    data.effectAllowed = 'move';
  } else {
    data.setData?.(STUDIO_DRAG_TYPES.component, payload.componentId);
    data.setData?.(STUDIO_DRAG_TYPES.text, JSON.stringify({ source: 'velmora-studio', kind: 'component', componentId: payload.componentId }));
    data.effectAllowed = 'copy';
  }
}

interface ActiveDrag {
  payload: StudioDragPayload | null;
  target: StudioDropTarget | null;
  handled: boolean;
}

// The drag in progress inside the studio; lives outside the store from drag start to its end.
const activeDrag: ActiveDrag = { payload: null, target: null, handled: false };

export function beginStudioDrag(payload: StudioDragPayload): void {
  activeDrag.payload = payload;
  activeDrag.target = null;
  activeDrag.handled = false;
}

export function setStudioDragTarget(parentId: string | null, index: number): void {
  activeDrag.target = { parentId, index: Number.isFinite(index) ? Math.max(0, Math.trunc(index)) : 0 };
}

export function markStudioDragHandled(): void {
  activeDrag.handled = true;
}

export function currentStudioDrag(): Readonly<ActiveDrag> {
  return { ...activeDrag };
}

export function clearStudioDrag(): void {
  activeDrag.payload = null;
  activeDrag.target = null;
  activeDrag.handled = false;
}

export function raiseStudioFallbackDrop(detail: StudioFallbackDropDetail): void {
  window.dispatchEvent(new CustomEvent<StudioFallbackDropDetail>(STUDIO_FALLBACK_DROP_EVENT, { detail }));
}

// A native drag ended over the stage: raise the fallback drop when no zone handled it, then clear.
export function endStudioDrag(): void {
  const { payload, target, handled } = activeDrag;
  if (!handled && payload && target) raiseStudioFallbackDrop({ payload, target });
  clearStudioDrag();
}
