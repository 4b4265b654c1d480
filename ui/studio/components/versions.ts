// Rolling a component back to a snapshot, and manual snapshots, with their messages.

import { deepCopy, nowIso } from '../model/ids';
import { readComponentLibrary, upsertComponent } from './library';
import { captureComponentSnapshot, listComponentSnapshots } from './history';
import type { ComponentSnapshot, StudioComponent } from './types';

export interface RestoreResult {
  component: StudioComponent;
  library: StudioComponent[];
  message: string;
}

// Makes a new version with the snapshot's content (after keeping the current one); linked
// instances are not updated.
export function restoreComponentVersion(current: StudioComponent, snapshot: ComponentSnapshot): RestoreResult {
  captureComponentSnapshot(current, 'before-rollback');
  const restored: StudioComponent = {
    ...deepCopy(snapshot.component),
    id: current.id,
    version: current.version + 1,
    createdAt: current.createdAt,
    updatedAt: nowIso(),
    favorite: current.favorite,
    pinned: current.pinned,
    useCount: current.useCount,
    lastUsedAt: current.lastUsedAt,
    source: current.source,
  };
  return {
    component: restored,
    library: upsertComponent(restored),
    message: `Restored "${restored.name}" from version ${snapshot.version} as version ${restored.version}. Linked instances can now be updated to the restored master.`,
  };
}

// "Save snapshot" of the master as the library has it (else the one shown).
export function saveManualComponentSnapshot(shown: StudioComponent): string {
  const component = readComponentLibrary().find((entry) => entry.id === shown.id) ?? shown;
  const before = new Set(listComponentSnapshots(component.id).map((snapshot) => snapshot.snapshotId));
  const snapshot = captureComponentSnapshot(component, 'manual-snapshot');
  return before.has(snapshot.snapshotId)
    ? `Version ${component.version} is already saved in component history.`
    : `Saved a snapshot of "${component.name}" version ${component.version}.`;
}
