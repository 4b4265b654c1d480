// Snapshots of components for rollback: at most 50 per component, newest first.

import { createStudioId, deepCopy, nowIso } from '../model/ids';
import { readPlainJson, STUDIO_KEYS, writeStoredJson } from '../persistence/storage';
import type { ComponentSnapshot, ComponentSnapshotReason, StudioComponent } from './types';
import { isPlainObject } from '../../kit';

export const COMPONENT_HISTORY_LIMIT = 50;
const SCHEMA = 'velmora-studio-component-history';

function complete(value: unknown): ComponentSnapshot | null {
  if (!isPlainObject(value) || !isPlainObject(value.component)) return null;
  const component = deepCopy(value.component) as unknown as StudioComponent;
  return {
    snapshotId: typeof value.snapshotId === 'string' && value.snapshotId ? value.snapshotId : createStudioId('component-snapshot'),
    componentId: typeof value.componentId === 'string' ? value.componentId : component.id,
    version: typeof value.version === 'number' && Number.isFinite(value.version) ? value.version : component.version,
    capturedAt: typeof value.capturedAt === 'string' ? value.capturedAt : nowIso(),
    reason: typeof value.reason === 'string' ? value.reason : 'manual-snapshot',
    component,
  };
}

export function readComponentHistory(): ComponentSnapshot[] {
  const stored = readPlainJson<unknown>(STUDIO_KEYS.componentHistory, null, isPlainObject);
  if (!isPlainObject(stored) || stored.schema !== SCHEMA || !Array.isArray(stored.snapshots)) return [];
  return stored.snapshots.map(complete).filter((snapshot): snapshot is ComponentSnapshot => snapshot !== null);
}

function writeHistory(snapshots: ComponentSnapshot[]): void {
  writeStoredJson(STUDIO_KEYS.componentHistory, { schema: SCHEMA, schemaVersion: 1, snapshots });
}

export function listComponentSnapshots(componentId: string): ComponentSnapshot[] {
  return readComponentHistory()
    .filter((snapshot) => snapshot.componentId === componentId)
    .sort((a, b) => b.version - a.version || Date.parse(b.capturedAt) - Date.parse(a.capturedAt));
}

// Returns the stored snapshot when this exact version is already kept; else stores a new one first.
export function captureComponentSnapshot(component: StudioComponent, reason: ComponentSnapshotReason): ComponentSnapshot {
  const history = readComponentHistory();
  const text = JSON.stringify(component);
  const existing = history.find((snapshot) => snapshot.componentId === component.id && snapshot.version === component.version && JSON.stringify(snapshot.component) === text);
  if (existing) return existing;
  const snapshot: ComponentSnapshot = {
    snapshotId: createStudioId('component-snapshot'),
    componentId: component.id,
    version: component.version,
    capturedAt: nowIso(),
    reason,
    component: deepCopy(component),
  };
  const own = [snapshot, ...history.filter((entry) => entry.componentId === component.id)].slice(0, COMPONENT_HISTORY_LIMIT);
  writeHistory([...own, ...history.filter((entry) => entry.componentId !== component.id)]);
  return snapshot;
}

export function deleteComponentSnapshots(componentIds: readonly string[]): void {
  const history = readComponentHistory();
  const kept = history.filter((snapshot) => !componentIds.includes(snapshot.componentId));
  if (kept.length !== history.length) writeHistory(kept);
}

// Every component keeps at least one snapshot: its first version.
export function ensureComponentSnapshots(library: readonly StudioComponent[]): void {
  const history = readComponentHistory();
  const known = new Set(history.map((snapshot) => snapshot.componentId));
  for (const component of library) {
    if (!known.has(component.id)) captureComponentSnapshot(component, component.source === 'imported' ? 'imported' : 'created');
  }
}

export const COMPONENT_REASON_LABELS: Record<string, string> = {
  created: 'Initial version',
  imported: 'Imported version',
  'metadata-update': 'Before metadata update',
  'before-rollback': 'Before rollback',
};

export function componentReasonLabel(reason: string): string {
  return COMPONENT_REASON_LABELS[reason] ?? 'Manual snapshot';
}
