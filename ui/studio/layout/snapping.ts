// The snapping preview shown while something is dragged over a drop zone. It is a visual guide
// only: it never changes where a drop lands.
import type { CanvasPreferences } from './canvasPreferences';

export type SnapKind = 'grid' | 'center' | 'edge' | 'custom-guide';
export type SnapAxis = 'vertical' | 'horizontal';

export interface SnapLine {
  id: string;
  axis: SnapAxis;
  position: number;
  kind: SnapKind;
  label: string;
}

export interface SnapMeasurement {
  x: number;
  y: number;
  label: string;
}

export interface SnapPreview {
  active: boolean;
  lines: SnapLine[];
  measurement: SnapMeasurement | null;
  dropLabel: string;
}

export interface SnapRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface SnapInput {
  pointerX: number;
  pointerY: number;
  stage: SnapRect;
  emailArea?: SnapRect | null;
  preferences: CanvasPreferences;
  dropLabel: string;
}

interface Candidate {
  position: number;
  kind: SnapKind;
  label: string;
}

export const EMPTY_SNAP_PREVIEW: SnapPreview = Object.freeze({ active: false, lines: [], measurement: null, dropLabel: '' }) as SnapPreview;

export function dropZoneLabel(parentId: string | null, position: number): string {
  return parentId ? `Insert inside block · position ${position + 1}` : `Insert in email · position ${position + 1}`;
}

function clamp(value: number, min: number, max: number): number {
  return Math.max(min, Math.min(value, max));
}

function closest(candidates: Candidate[], value: number, tolerance: number): Candidate | null {
  let best: Candidate | null = null;
  let bestDistance = Infinity;
  for (const candidate of candidates) {
    const distance = Math.abs(candidate.position - value);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best && bestDistance <= tolerance ? best : null;
}

function candidates(input: SnapInput, x: number, y: number): { xs: Candidate[]; ys: Candidate[] } {
  const { preferences: prefs, stage } = input;
  const xs: Candidate[] = [];
  const ys: Candidate[] = [];
  if (prefs.snapToGrid && prefs.gridSize > 0) {
    const gx = Math.round(x / prefs.gridSize) * prefs.gridSize;
    const gy = Math.round(y / prefs.gridSize) * prefs.gridSize;
    xs.push({ position: gx, kind: 'grid', label: `${gx}px grid` });
    ys.push({ position: gy, kind: 'grid', label: `${gy}px grid` });
  }
  if (prefs.snapToCenter) {
    xs.push({ position: stage.width / 2, kind: 'center', label: 'Canvas center' });
    ys.push({ position: stage.height / 2, kind: 'center', label: 'Canvas middle' });
  }
  if (prefs.snapToEdges) {
    xs.push({ position: 0, kind: 'edge', label: 'Canvas left' }, { position: stage.width, kind: 'edge', label: 'Canvas right' });
    ys.push({ position: 0, kind: 'edge', label: 'Canvas top' }, { position: stage.height, kind: 'edge', label: 'Canvas bottom' });
    const email = input.emailArea;
    if (email) {
      const left = email.left - stage.left;
      const top = email.top - stage.top;
      xs.push(
        { position: left, kind: 'edge', label: 'Email left' },
        { position: left + email.width / 2, kind: 'center', label: 'Email center' },
        { position: left + email.width, kind: 'edge', label: 'Email right' },
      );
      ys.push({ position: top, kind: 'edge', label: 'Email top' }, { position: top + email.height, kind: 'edge', label: 'Email bottom' });
    }
  }
  if (prefs.customGuidesVisible) {
    for (const guide of prefs.guides) {
      const target = guide.axis === 'vertical' ? xs : ys;
      target.push({ position: guide.position, kind: 'custom-guide', label: `Guide ${guide.position}px` });
    }
  }
  return { xs, ys };
}

export function computeSnapPreview(input: SnapInput): SnapPreview {
  const { preferences: prefs, stage } = input;
  if (!prefs.snapEnabled) return { active: true, lines: [], measurement: null, dropLabel: input.dropLabel };
  const x = input.pointerX - stage.left;
  const y = input.pointerY - stage.top;
  const tolerance = prefs.snapTolerance || 8;
  const { xs, ys } = candidates(input, x, y);
  const snappedX = closest(xs, x, tolerance);
  const snappedY = closest(ys, y, tolerance);
  const lines: SnapLine[] = [];
  if (snappedX) lines.push({ id: `snap-x-${snappedX.kind}-${snappedX.position}`, axis: 'vertical', ...snappedX });
  if (snappedY) lines.push({ id: `snap-y-${snappedY.kind}-${snappedY.position}`, axis: 'horizontal', ...snappedY });
  const labels = lines.map((line) => line.label);
  const measurement: SnapMeasurement = {
    x: clamp((snappedX ? snappedX.position : x) + 12, 8, stage.width - 120),
    y: clamp((snappedY ? snappedY.position : y) + 12, 8, stage.height - 34),
    label: labels.length > 0 ? labels.join(' · ') : `${Math.round(x)} × ${Math.round(y)}`,
  };
  return { active: true, lines, measurement, dropLabel: input.dropLabel };
}
