import { useRef, useState, type PointerEvent } from 'react';
import type { StudioBlockStyle, StudioStylePatch } from '../model/types';
import { computeResize, resizeParentWidth, RESIZE_HANDLES, type ResizeHandleId, type ResizeStart } from './resize';

export interface ResizeHandlesProps {
  style: StudioBlockStyle;
  // The patch to draw while a handle is dragged (null when the drag ends).
  onPreview: (patch: StudioStylePatch | null) => void;
  // The last patch, once, when the handle is released.
  onCommit: (patch: StudioStylePatch) => void;
}

// The seven handles of the primary selected block (never shown on a locked one).
export function ResizeHandles({ style, onPreview, onCommit }: ResizeHandlesProps) {
  const drag = useRef<{ start: ResizeStart; pointerId: number; patch: StudioStylePatch | null } | null>(null);
  const [label, setLabel] = useState<string | null>(null);

  const begin = (handle: ResizeHandleId, event: PointerEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const button = event.currentTarget;
    const block = button.closest<HTMLElement>('.studio-canvas-block');
    const width = block?.getBoundingClientRect().width ?? 0;
    const parentWidth = block?.parentElement?.getBoundingClientRect().width;
    button.setPointerCapture?.(event.pointerId);
    drag.current = {
      pointerId: event.pointerId,
      patch: null,
      start: {
        handle,
        startX: event.clientX,
        startY: event.clientY,
        width,
        parentWidth: resizeParentWidth(parentWidth, width),
        padding: { ...style.padding },
        radius: style.border.radius,
      },
    };
  };

  const move = (event: PointerEvent<HTMLButtonElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const result = computeResize(current.start, event.clientX, event.clientY);
    current.patch = result.patch;
    setLabel(result.label);
    onPreview(result.patch);
  };

  const end = (event: PointerEvent<HTMLButtonElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    setLabel(null);
    onPreview(null);
    if (current.patch) onCommit(current.patch);
  };

  return (
    <div className="studio-resize-handles" onClick={(event) => event.stopPropagation()}>
      {RESIZE_HANDLES.map((handle) => (
        <button
          key={handle.id}
          type="button"
          className={`studio-resize-handle studio-resize-handle--${handle.id}`}
          title={handle.title}
          aria-label={handle.title}
          onPointerDown={(event) => begin(handle.id, event)}
          onPointerMove={move}
          onPointerUp={end}
          onPointerCancel={end}
        />
      ))}
      {label ? <div className="studio-resize-measurement">{label}</div> : null}
    </div>
  );
}
