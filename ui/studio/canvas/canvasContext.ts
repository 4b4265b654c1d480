import { createContext, useContext, type DragEvent } from 'react';
import type { StudioStylePatch } from '../model/types';
import type { StudioDragPayload } from '../store/drag';
import type { CanvasLinkedStatus, CanvasOperations } from './types';

export interface CanvasContextValue extends CanvasOperations {
  preview: boolean;
  primaryId: string | null;
  selectedIds: ReadonlySet<string>;
  linkedStatuses: Readonly<Record<string, CanvasLinkedStatus>>;
  resizePreview: { blockId: string; patch: StudioStylePatch } | null;
  setResizePreview: (preview: { blockId: string; patch: StudioStylePatch } | null) => void;
  onZoneHover: (event: DragEvent<HTMLDivElement>, label: string) => void;
  onZoneDrop: (payload: StudioDragPayload | null, parentId: string | null, position: number) => void;
}

export const CanvasContext = createContext<CanvasContextValue | null>(null);

export function useCanvasContext(): CanvasContextValue {
  const value = useContext(CanvasContext);
  if (!value) throw new Error('The canvas block view is used outside the canvas.');
  return value;
}
