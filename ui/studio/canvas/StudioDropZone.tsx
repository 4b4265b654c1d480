import { useState, type DragEvent } from 'react';
import { dropZoneLabel } from '../layout/snapping';
import { readStudioDragPayload, markStudioDragHandled, setStudioDragTarget, type StudioDragPayload } from '../store/drag';

export interface StudioDropZoneProps {
  parentId: string | null;
  position: number;
  // Called on each drag-over with the pointer and the zone's label, for the snapping preview.
  onHover: (event: DragEvent<HTMLDivElement>, label: string) => void;
  onDrop: (payload: StudioDragPayload | null, parentId: string | null, position: number) => void;
}

// An insertion point between blocks. Drags find zones through their data attributes.
export function StudioDropZone({ parentId, position, onHover, onDrop }: StudioDropZoneProps) {
  const [active, setActive] = useState(false);
  return (
    <div
      className={`studio-drop-zone${active ? ' is-active' : ''}`}
      data-studio-drop-zone="true"
      data-drop-parent-id={parentId ?? ''}
      data-drop-position={position}
      onDragEnter={() => setActive(true)}
      onDragLeave={(event) => {
        if (!(event.relatedTarget instanceof Node) || !event.currentTarget.contains(event.relatedTarget)) setActive(false);
      }}
      onDragOver={(event) => {
        event.preventDefault();
        event.stopPropagation();
        const payload = readStudioDragPayload(event.dataTransfer);
        event.dataTransfer.dropEffect = payload?.kind === 'existing' ? 'move' : 'copy';
        setStudioDragTarget(parentId, position);
        onHover(event, dropZoneLabel(parentId, position));
      }}
      onDrop={(event) => {
        event.preventDefault();
        event.stopPropagation();
        setActive(false);
        const payload = readStudioDragPayload(event.dataTransfer);
        markStudioDragHandled();
        onDrop(payload, parentId, position);
      }}
    >
      <span>Drop block or component here</span>
    </div>
  );
}
