import { useEffect, useRef, type MouseEvent, type PointerEvent } from 'react';
import type { StudioBlockType } from '../model/types';
import { beginStudioDrag, clearStudioDrag, markStudioDragHandled, raiseStudioFallbackDrop, setStudioDragTarget, type StudioDropTarget } from '../store/drag';
import { autoScrollSpeed, pointerDragStarted } from './canvasGeometry';

interface PointerDrag {
  pointerId: number;
  startX: number;
  startY: number;
  started: boolean;
  element: HTMLElement;
  ghost: HTMLElement | null;
  zone: HTMLElement | null;
  target: StudioDropTarget | null;
  scrollSpeed: number;
  scrollStage: HTMLElement | null;
  frame: number | null;
}

function zoneAt(x: number, y: number): HTMLElement | null {
  const element = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null;
  return element?.closest<HTMLElement>('[data-studio-drop-zone="true"]') ?? null;
}

function targetOf(zone: HTMLElement): StudioDropTarget {
  const parent = zone.dataset.dropParentId ?? '';
  const index = Number(zone.dataset.dropPosition);
  return { parentId: parent === '' ? null : parent, index: Number.isFinite(index) ? Math.max(0, index) : 0 };
}

function stageAt(x: number, y: number): HTMLElement | null {
  const element = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null;
  return element?.closest<HTMLElement>('.studio-email-stage') ?? document.querySelector<HTMLElement>('.studio-email-stage');
}

// A palette card that adds its block by click or by a pointer drag onto a drop zone.
export function usePalettePointerDrag(type: StudioBlockType, label: string, addAtEnd: () => void) {
  const drag = useRef<PointerDrag | null>(null);
  const swallowClick = useRef(false);

  const stopScrolling = (state: PointerDrag) => {
    if (state.frame !== null) cancelAnimationFrame(state.frame);
    state.frame = null;
    state.scrollSpeed = 0;
  };

  const scrollStep = () => {
    const state = drag.current;
    if (!state || state.scrollSpeed === 0 || !state.scrollStage) return;
    state.scrollStage.scrollTop += state.scrollSpeed;
    state.frame = requestAnimationFrame(scrollStep);
  };

  const cleanUp = (state: PointerDrag) => {
    stopScrolling(state);
    state.ghost?.remove();
    state.zone?.classList.remove('is-pointer-active');
    document.body.classList.remove('studio-pointer-dragging');
    if (state.element.hasPointerCapture?.(state.pointerId)) state.element.releasePointerCapture(state.pointerId);
    drag.current = null;
    clearStudioDrag();
  };

  useEffect(
    () => () => {
      if (drag.current) cleanUp(drag.current);
    },
    [],
  );

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      started: false,
      element: event.currentTarget,
      ghost: null,
      zone: null,
      target: null,
      scrollSpeed: 0,
      scrollStage: null,
      frame: null,
    };
  };

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const state = drag.current;
    if (!state || state.pointerId !== event.pointerId) return;
    if (!state.started) {
      if (!pointerDragStarted(state.startX, state.startY, event.clientX, event.clientY)) return;
      state.started = true;
      beginStudioDrag({ kind: 'new', type });
      document.body.classList.add('studio-pointer-dragging');
      window.getSelection()?.removeAllRanges();
      const ghost = document.createElement('div');
      ghost.className = 'studio-pointer-drag-ghost';
      ghost.textContent = label;
      document.body.appendChild(ghost);
      state.ghost = ghost;
    }
    if (state.ghost) {
      state.ghost.style.left = `${event.clientX + 14}px`;
      state.ghost.style.top = `${event.clientY + 14}px`;
    }
    const zone = zoneAt(event.clientX, event.clientY);
    if (zone && zone !== state.zone) {
      state.zone?.classList.remove('is-pointer-active');
      zone.classList.add('is-pointer-active');
      state.zone = zone;
    }
    if (zone) {
      state.target = targetOf(zone);
      setStudioDragTarget(state.target.parentId, state.target.index);
    }
    const stage = stageAt(event.clientX, event.clientY);
    if (stage) {
      const rect = stage.getBoundingClientRect();
      const speed = autoScrollSpeed(event.clientY, rect.top, rect.bottom);
      state.scrollStage = stage;
      if (speed === 0) stopScrolling(state);
      else {
        const idle = state.scrollSpeed === 0;
        state.scrollSpeed = speed;
        if (idle) state.frame = requestAnimationFrame(scrollStep);
      }
    }
  };

  const onPointerUp = (event: PointerEvent<HTMLElement>) => {
    const state = drag.current;
    if (!state || state.pointerId !== event.pointerId) return;
    if (state.started) {
      swallowClick.current = true;
      const zone = zoneAt(event.clientX, event.clientY);
      const target = zone ? targetOf(zone) : state.target;
      if (target) {
        markStudioDragHandled();
        raiseStudioFallbackDrop({ payload: { kind: 'new', type }, target });
      }
    }
    cleanUp(state);
  };

  const onPointerCancel = (event: PointerEvent<HTMLElement>) => {
    const state = drag.current;
    if (state && state.pointerId === event.pointerId) cleanUp(state);
  };

  const onClick = (event: MouseEvent<HTMLElement>) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      event.preventDefault();
      return;
    }
    addAtEnd();
  };

  return { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onClick };
}
