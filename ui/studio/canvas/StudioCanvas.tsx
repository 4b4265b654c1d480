import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent } from 'react';
import type { CanvasPreferences } from '../layout/canvasPreferences';
import { SnapOverlay } from '../layout/SnapOverlay';
import { computeSnapPreview, EMPTY_SNAP_PREVIEW, type SnapPreview } from '../layout/snapping';
import type { StudioDocument, StudioStylePatch } from '../model/types';
import {
  currentStudioDrag,
  clearStudioDrag,
  readStudioDragPayload,
  setStudioDragTarget,
  STUDIO_DRAG_TYPES,
  STUDIO_FALLBACK_DROP_EVENT,
  type StudioDragPayload,
  type StudioFallbackDropDetail,
} from '../store/drag';
import { CanvasContext, type CanvasContextValue } from './canvasContext';
import { dragOverScrollStep, emailAreaMaxWidth, type StudioDevice } from './canvasGeometry';
import { BlockList } from './StudioCanvasBlock';
import type { CanvasLinkedStatus, CanvasOperations } from './types';

export interface StudioCanvasProps extends CanvasOperations {
  document: StudioDocument;
  primaryId: string | null;
  selectedIds: readonly string[];
  device: StudioDevice;
  zoom: number;
  preview: boolean;
  preferences: CanvasPreferences;
  linkedStatuses: Readonly<Record<string, CanvasLinkedStatus>>;
}

const STUDIO_TYPES: readonly string[] = [STUDIO_DRAG_TYPES.block, STUDIO_DRAG_TYPES.existing, STUDIO_DRAG_TYPES.component];

function carriesStudioPayload(event: DragEvent): boolean {
  const types = Array.from(event.dataTransfer?.types ?? []);
  return types.some((type) => STUDIO_TYPES.includes(type)) || currentStudioDrag().payload !== null;
}

function zoneTarget(element: Element | null): { parentId: string | null; index: number } | null {
  const zone = element?.closest<HTMLElement>('[data-studio-drop-zone="true"]');
  if (!zone) return null;
  const parent = zone.dataset.dropParentId ?? '';
  const index = Number(zone.dataset.dropPosition);
  return { parentId: parent === '' ? null : parent, index: Number.isFinite(index) ? index : 0 };
}

const HORIZONTAL_MARKS = Array.from({ length: 13 }, (_, index) => index * 50);
const VERTICAL_MARKS = Array.from({ length: 17 }, (_, index) => index * 50);

// The centre of the studio: draws the document as the e-mail will look, and takes selection,
// in-place editing and drops. Every change goes out through the editor's operations.
export function StudioCanvas(props: StudioCanvasProps) {
  const { document: doc, preview, preferences, zoom, device } = props;
  const stage = useRef<HTMLDivElement>(null);
  const emailArea = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState(false);
  const [snap, setSnap] = useState<SnapPreview>(EMPTY_SNAP_PREVIEW);
  const [resizePreview, setResizePreview] = useState<{ blockId: string; patch: StudioStylePatch } | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const applyDrop = useCallback((payload: StudioDragPayload, parentId: string | null, index: number) => {
    const ops = latest.current;
    if (payload.kind === 'new') ops.onDropNew(payload.type, parentId, index);
    else if (payload.kind === 'existing') ops.onMoveBlock(payload.blockId, parentId, index);
    else ops.onDropComponent(payload.componentId, parentId, index);
  }, []);

  const clearSnap = useCallback(() => setSnap(EMPTY_SNAP_PREVIEW), []);

  useEffect(() => {
    const onFallback = (event: Event) => {
      const detail = (event as CustomEvent<StudioFallbackDropDetail>).detail;
      if (detail?.payload && detail.target) applyDrop(detail.payload, detail.target.parentId, detail.target.index);
      setSnap(EMPTY_SNAP_PREVIEW);
      setDragging(false);
    };
    // A drag that ends anywhere (dropped elsewhere or cancelled) leaves no preview behind.
    const onDragEnd = () => {
      setSnap(EMPTY_SNAP_PREVIEW);
      setDragging(false);
    };
    window.addEventListener(STUDIO_FALLBACK_DROP_EVENT, onFallback);
    window.addEventListener('dragend', onDragEnd);
    return () => {
      window.removeEventListener(STUDIO_FALLBACK_DROP_EVENT, onFallback);
      window.removeEventListener('dragend', onDragEnd);
    };
  }, [applyDrop]);

  const onZoneHover = useCallback(
    (event: DragEvent<HTMLDivElement>, label: string) => {
      const stageElement = stage.current;
      if (!stageElement) return;
      const rect = stageElement.getBoundingClientRect();
      setDragging(true);
      const step = dragOverScrollStep(event.clientY, rect.top, rect.bottom);
      if (step !== 0) stageElement.scrollTop += step;
      const area = emailArea.current?.getBoundingClientRect();
      setSnap(
        computeSnapPreview({
          pointerX: event.clientX,
          pointerY: event.clientY,
          stage: { left: rect.left, top: rect.top, width: rect.width, height: rect.height },
          emailArea: area ? { left: area.left, top: area.top, width: area.width, height: area.height } : null,
          preferences: latest.current.preferences,
          dropLabel: label,
        }),
      );
    },
    [],
  );

  const onZoneDrop = useCallback(
    (payload: StudioDragPayload | null, parentId: string | null, position: number) => {
      setSnap(EMPTY_SNAP_PREVIEW);
      setDragging(false);
      // The drag is over once dropped: its source (a block's handle) may be gone after the move,
      // and with it the dragend that would otherwise clear it.
      clearStudioDrag();
      if (payload) applyDrop(payload, parentId, position);
    },
    [applyDrop],
  );

  const selectedSet = useMemo(() => new Set(props.selectedIds), [props.selectedIds]);

  const context: CanvasContextValue = {
    preview,
    primaryId: props.primaryId,
    selectedIds: selectedSet,
    linkedStatuses: props.linkedStatuses,
    resizePreview,
    setResizePreview,
    onZoneHover,
    onZoneDrop,
    onSelect: props.onSelect,
    onUpdateContent: props.onUpdateContent,
    onUpdateStyle: props.onUpdateStyle,
    onDropNew: props.onDropNew,
    onMoveBlock: props.onMoveBlock,
    onDropComponent: props.onDropComponent,
    onOpenContextMenu: props.onOpenContextMenu,
  };

  const stageDragOver = (event: DragEvent<HTMLDivElement>) => {
    if (preview || !carriesStudioPayload(event)) return;
    event.preventDefault();
    setDragging(true);
    const target = zoneTarget(event.target as Element) ?? { parentId: null, index: doc.blocks.length };
    setStudioDragTarget(target.parentId, target.index);
  };

  const stageDrop = (event: DragEvent<HTMLDivElement>) => {
    if (preview) return;
    event.preventDefault();
    setDragging(false);
    setSnap(EMPTY_SNAP_PREVIEW);
    const payload = readStudioDragPayload(event.dataTransfer);
    if (!payload) {
      clearStudioDrag();
      return;
    }
    const under = typeof window.document.elementFromPoint === 'function' ? window.document.elementFromPoint(event.clientX, event.clientY) : null;
    const target = zoneTarget(under) ?? { parentId: null, index: doc.blocks.length };
    clearStudioDrag();
    applyDrop(payload, target.parentId, target.index);
  };

  const stageLeave = (event: DragEvent<HTMLDivElement>) => {
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setDragging(false);
    clearSnap();
  };

  const showRulers = !preview && preferences.rulersVisible;
  const stageStyle: CSSProperties = { backgroundColor: doc.settings.backgroundColor };
  if (!preview && preferences.gridVisible) {
    const line = 'rgba(127,29,29,.08)';
    stageStyle.backgroundImage = `linear-gradient(to right, ${line} 1px, transparent 1px), linear-gradient(to bottom, ${line} 1px, transparent 1px)`;
    stageStyle.backgroundSize = `${preferences.gridSize}px ${preferences.gridSize}px`;
  }

  const classes = ['studio-canvas'];
  if (dragging) classes.push('is-dragging');
  if (showRulers) classes.push('has-studio-rulers');
  const empty = doc.blocks.length === 0;

  return (
    <CanvasContext.Provider value={context}>
      <div
        className={classes.join(' ')}
        aria-label="Email design canvas"
        role="region"
        onClick={() => {
          if (!preview) props.onSelect(null, null, false);
        }}
      >
        {showRulers ? (
          <>
            <div className="studio-ruler studio-ruler--horizontal" aria-hidden="true">
              {HORIZONTAL_MARKS.map((mark) => (
                <span key={mark} style={{ left: mark }}>
                  {mark}
                </span>
              ))}
            </div>
            <div className="studio-ruler studio-ruler--vertical" aria-hidden="true">
              {VERTICAL_MARKS.map((mark) => (
                <span key={mark} style={{ top: mark }}>
                  {mark}
                </span>
              ))}
            </div>
            <div className="studio-ruler-corner" aria-hidden="true" />
          </>
        ) : null}
        <div ref={stage} className="studio-email-stage" style={stageStyle} onDragOver={stageDragOver} onDrop={stageDrop} onDragLeave={stageLeave}>
          {!preview ? (
            <div className="studio-guide-layer" aria-hidden="true">
              {preferences.centerGuidesVisible ? (
                <>
                  <div className="studio-guide studio-guide--vertical studio-guide--center" style={{ left: '50%' }} />
                  <div className="studio-guide studio-guide--horizontal studio-guide--center" style={{ top: '50%' }} />
                </>
              ) : null}
              {preferences.customGuidesVisible
                ? preferences.guides.map((guide) => (
                    <div
                      key={guide.id}
                      className={`studio-guide studio-guide--${guide.axis} studio-guide--custom`}
                      style={guide.axis === 'vertical' ? { left: guide.position } : { top: guide.position }}
                    />
                  ))
                : null}
            </div>
          ) : null}
          {!preview ? <SnapOverlay preview={snap} /> : null}
          <div className="studio-zoom-surface" style={{ transform: `scale(${zoom / 100})`, transformOrigin: 'top center' }}>
            <div
              ref={emailArea}
              className={`studio-email-document${empty ? ' is-empty' : ''}`}
              style={{ maxWidth: emailAreaMaxWidth(doc, device), backgroundColor: doc.settings.contentBackgroundColor }}
            >
              {empty && !preview ? (
                <div className="studio-empty-document">
                  <strong>Start building your email</strong>
                  <span>Drag a block or saved component here</span>
                </div>
              ) : null}
              <BlockList blocks={doc.blocks} parentId={null} emptyText={null} />
            </div>
          </div>
        </div>
      </div>
    </CanvasContext.Provider>
  );
}

// Fit to screen: from the first stage on the page, or 100 without one.
export function stageInnerWidth(): number | null {
  const element = window.document.querySelector<HTMLElement>('.studio-email-stage');
  if (!element) return null;
  const computed = window.getComputedStyle(element);
  return element.clientWidth - (parseFloat(computed.paddingLeft) || 0) - (parseFloat(computed.paddingRight) || 0);
}
