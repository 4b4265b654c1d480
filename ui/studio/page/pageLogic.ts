// Pure pieces of the studio page: the save-state labels, the header status, the zoom presets and
// the properties panel's number handling.
import { createDefaultStudioDocument, studioBlockPalette } from '../model/blocks';
import type { StudioBlock, StudioDocument, StudioPaletteCategory, StudioPaletteEntry } from '../model/types';

export type StudioSaveState = 'saving' | 'error' | 'unsaved' | 'saved';
export type StudioPageStatus = 'idle' | 'saving' | 'saved' | 'error';

export const SAVE_STATE_LABELS: Readonly<Record<StudioSaveState, string>> = {
  saving: 'Saving…',
  unsaved: 'Unsaved changes',
  error: 'Save failed',
  saved: 'Changes saved',
};

export function saveStateOf(saving: boolean, error: boolean, dirty: boolean): StudioSaveState {
  if (saving) return 'saving';
  if (error) return 'error';
  return dirty ? 'unsaved' : 'saved';
}

function twoDigitTime(iso: string, locale?: string): string | null {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
}

// The page header's status text.
export function pageStatusLabel(status: StudioPageStatus, savedAt: string | null): string {
  if (status === 'saving') return 'Saving…';
  if (status === 'error') return 'Save failed';
  if (status === 'saved') {
    const time = savedAt ? twoDigitTime(savedAt, 'en-IN') : null;
    return time ? `Saved ${time}` : 'Standalone workspace';
  }
  return 'Autosave active';
}

// The status bar's centre: the saved time when known, else the save state's label.
export function statusBarCenterLabel(state: StudioSaveState, lastSavedAt: string | null): string {
  if (state === 'saved' && lastSavedAt) {
    const time = twoDigitTime(lastSavedAt);
    if (time) return `Saved ${time}`;
  }
  return SAVE_STATE_LABELS[state];
}

export const ZOOM_PRESETS: readonly number[] = [25, 50, 75, 100, 125, 150, 200];

export function zoomPresetOptions(zoom: number): number[] {
  return ZOOM_PRESETS.includes(zoom) ? [...ZOOM_PRESETS] : [...ZOOM_PRESETS, zoom].sort((a, b) => a - b);
}

// The width field: clamped to 10..100; empty or non-numeric gives 100.
export function widthPercent(text: string): string {
  const value = text.trim() === '' ? Number.NaN : Number(text);
  const percent = Number.isFinite(value) ? Math.min(100, Math.max(10, value)) : 100;
  return `${percent}%`;
}

export function widthNumber(width: string | undefined): number {
  const value = parseFloat(width ?? '');
  return Number.isFinite(value) ? value : 100;
}

// Number fields store what is typed; an empty field gives 0.
export function numberField(text: string): number {
  const value = text.trim() === '' ? 0 : Number(text);
  return Number.isFinite(value) ? value : 0;
}

export function filterPalette(category: StudioPaletteCategory, search: string): StudioPaletteEntry[] {
  const query = search.trim().toLowerCase();
  return studioBlockPalette.filter(
    (entry) => entry.category === category && (query === '' || entry.label.toLowerCase().includes(query) || entry.description.toLowerCase().includes(query)),
  );
}

// The document's design without the ids and times every new canvas gets afresh.
function designOf(document: StudioDocument): string {
  const strip = (block: StudioBlock): unknown => ({ ...block, id: '', children: block.children.map(strip) });
  return JSON.stringify({ ...document, id: '', createdAt: '', updatedAt: '', blocks: document.blocks.map(strip) });
}

// Whether "New canvas" would throw away nothing: the open document is an empty one, or still the
// new canvas exactly as it was made.
export function isUntouchedCanvas(document: StudioDocument): boolean {
  if (document.blocks.length === 0 && document.name === 'Untitled Email') return true;
  return designOf(document) === designOf(createDefaultStudioDocument());
}
