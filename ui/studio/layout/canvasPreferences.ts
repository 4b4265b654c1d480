// The canvas preferences: grid, rulers, centre and custom guides, and smart snapping. Kept as one
// JSON record in local storage; anything unreadable falls back to the defaults field by field.
import { readStoredJson, writeStoredJson } from '../persistence/storage';
import { isPlainObject } from '../../kit';

export type GuideAxis = 'horizontal' | 'vertical';
export type GridSize = 8 | 16 | 24;

export interface CanvasGuide {
  id: string;
  axis: GuideAxis;
  position: number;
}

export interface CanvasPreferences {
  gridVisible: boolean;
  gridSize: GridSize;
  rulersVisible: boolean;
  centerGuidesVisible: boolean;
  customGuidesVisible: boolean;
  snapEnabled: boolean;
  snapToGrid: boolean;
  snapToCenter: boolean;
  snapToEdges: boolean;
  snapTolerance: number;
  guides: CanvasGuide[];
}

export const CANVAS_PREFERENCES_STORAGE_KEY = 'velmora-studio-canvas-preferences-v1';
export const GRID_SIZES: readonly GridSize[] = [8, 16, 24];
export const NEW_GUIDE_POSITION = 120;

export function defaultCanvasPreferences(): CanvasPreferences {
  return {
    gridVisible: false,
    gridSize: 8,
    rulersVisible: false,
    centerGuidesVisible: true,
    customGuidesVisible: true,
    snapEnabled: true,
    snapToGrid: true,
    snapToCenter: true,
    snapToEdges: true,
    snapTolerance: 8,
    guides: [],
  };
}

function isGuide(value: unknown): value is CanvasGuide {
  return (
    isPlainObject(value) &&
    typeof value.id === 'string' &&
    (value.axis === 'horizontal' || value.axis === 'vertical') &&
    typeof value.position === 'number' &&
    Number.isFinite(value.position)
  );
}

const BOOLEAN_FIELDS = [
  'gridVisible',
  'rulersVisible',
  'centerGuidesVisible',
  'customGuidesVisible',
  'snapEnabled',
  'snapToGrid',
  'snapToCenter',
  'snapToEdges',
] as const;

// The stored record laid over the defaults. A value that is not an object gives the defaults;
// the grid size, tolerance and guides are checked, the switches must be booleans.
export function normalizeCanvasPreferences(stored: unknown): CanvasPreferences {
  const defaults = defaultCanvasPreferences();
  if (!isPlainObject(stored)) return defaults;
  const result: CanvasPreferences = { ...defaults };
  for (const field of BOOLEAN_FIELDS) {
    if (typeof stored[field] === 'boolean') result[field] = stored[field];
  }
  result.gridSize = stored.gridSize === 16 || stored.gridSize === 24 ? stored.gridSize : 8;
  const tolerance = stored.snapTolerance;
  result.snapTolerance = typeof tolerance === 'number' && Number.isFinite(tolerance) ? Math.min(40, Math.max(1, tolerance)) : 8;
  result.guides = Array.isArray(stored.guides) ? stored.guides.filter(isGuide).map((guide) => ({ id: guide.id, axis: guide.axis, position: guide.position })) : [];
  return result;
}

export function isCanvasPreferencesShape(value: unknown): boolean {
  return isPlainObject(value);
}

export function createCanvasGuideId(now: number = Date.now()): string {
  return `studio-guide-${now}-${Math.random().toString(36).slice(2, 8)}`;
}

export function createCanvasGuide(axis: GuideAxis, position: number = NEW_GUIDE_POSITION): CanvasGuide {
  return { id: createCanvasGuideId(), axis, position: guidePosition(position) };
}

// A typed guide position: at least 0, and 0 for anything that is not a number.
export function guidePosition(value: unknown): number {
  const number = typeof value === 'string' ? (value.trim() === '' ? Number.NaN : Number(value)) : value;
  return typeof number === 'number' && Number.isFinite(number) ? Math.max(0, number) : 0;
}

// Read once when the editor mounts; a stored value that is not an object is set aside.
export function readCanvasPreferences(): CanvasPreferences {
  return normalizeCanvasPreferences(readStoredJson<unknown>(CANVAS_PREFERENCES_STORAGE_KEY, null, isPlainObject));
}

// Written whole on every change; a refused write is ignored and the preferences stay in memory.
export function writeCanvasPreferences(preferences: CanvasPreferences): void {
  writeStoredJson(CANVAS_PREFERENCES_STORAGE_KEY, preferences);
}
