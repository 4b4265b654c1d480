// The resize handles of the selected block: the width from either side, each padding side and
// the corner radius. A drag yields a style patch (previewed on the canvas, committed on release)
// and the measurement label shown beside the handles.
import type { StudioStylePatch } from '../model/types';

export type ResizeHandleId = 'width-left' | 'width-right' | 'padding-top' | 'padding-right' | 'padding-bottom' | 'padding-left' | 'radius';

export interface ResizeHandle {
  id: ResizeHandleId;
  title: string;
}

export const RESIZE_HANDLES: readonly ResizeHandle[] = [
  { id: 'width-left', title: 'Resize width from left' },
  { id: 'width-right', title: 'Resize width from right' },
  { id: 'padding-top', title: 'Adjust top padding' },
  { id: 'padding-right', title: 'Adjust right padding' },
  { id: 'padding-bottom', title: 'Adjust bottom padding' },
  { id: 'padding-left', title: 'Adjust left padding' },
  { id: 'radius', title: 'Adjust border radius' },
];

export interface ResizeSpacing {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

// What the press on a handle records.
export interface ResizeStart {
  handle: ResizeHandleId;
  startX: number;
  startY: number;
  width: number;
  parentWidth: number;
  padding: ResizeSpacing;
  radius: number;
}

// The patch is merged into the block's style the way the editor merges style patches, so a
// radius patch keeps the border's width, style and colour.
export interface ResizeResult {
  patch: StudioStylePatch;
  label: string;
}

function clamp(value: number, min: number, max: number): number {
  return Math.max(min, Math.min(value, max));
}

function finite(value: number, fallback: number): number {
  return Number.isFinite(value) ? value : fallback;
}

// The parent's rendered width, else the block's own, else 1.
export function resizeParentWidth(parentWidth: number | undefined, blockWidth: number): number {
  if (parentWidth !== undefined && Number.isFinite(parentWidth) && parentWidth > 0) return parentWidth;
  if (Number.isFinite(blockWidth) && blockWidth > 0) return blockWidth;
  return 1;
}

export function computeResize(start: ResizeStart, pointerX: number, pointerY: number): ResizeResult {
  const dx = pointerX - start.startX;
  const dy = pointerY - start.startY;
  const padding = { ...start.padding };
  switch (start.handle) {
    case 'width-left':
    case 'width-right': {
      const moved = start.handle === 'width-left' ? start.width - dx : start.width + dx;
      const width = Math.max(80, Math.min(moved, start.parentWidth));
      const percent = Math.round(clamp((width / start.parentWidth) * 100, 10, 100));
      return { patch: { width: `${percent}%` }, label: `Width ${percent}%` };
    }
    case 'padding-top': {
      padding.top = Math.round(clamp(finite(start.padding.top, 0) + dy, 0, 200));
      return { patch: { padding }, label: `Top padding ${padding.top}px` };
    }
    case 'padding-right': {
      padding.right = Math.round(clamp(finite(start.padding.right, 0) - dx, 0, 200));
      return { patch: { padding }, label: `Right padding ${padding.right}px` };
    }
    case 'padding-bottom': {
      padding.bottom = Math.round(clamp(finite(start.padding.bottom, 0) - dy, 0, 200));
      return { patch: { padding }, label: `Bottom padding ${padding.bottom}px` };
    }
    case 'padding-left': {
      padding.left = Math.round(clamp(finite(start.padding.left, 0) + dx, 0, 200));
      return { patch: { padding }, label: `Left padding ${padding.left}px` };
    }
    case 'radius': {
      const radius = Math.round(clamp(finite(start.radius, 0) + Math.max(dx, dy), 0, 100));
      return { patch: { border: { radius } }, label: `Radius ${radius}px` };
    }
  }
}
