// Linked instances of components in a document: their status, creation, refresh from a master,
// detaching, relinking and replacing, and the per-document instance report.

import { reidentifyStudioBlock } from '../model/blocks';
import { deepCopy, nowIso } from '../model/ids';
import { locateStudioBlock, walkStudioBlocks } from '../model/tree';
import type { LinkedComponentRef, StudioBlock, StudioDocument } from '../model/types';
import { readPlainJson, STUDIO_KEYS, writeStoredJson } from '../persistence/storage';
import { componentFingerprint } from './fingerprint';
import type { LinkedInstanceStatus, StudioComponent } from './types';
import { isPlainObject } from '../../kit';

export function normalizeComponentVersion(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 1;
}

export function linkedInstanceStatus(link: LinkedComponentRef, library: readonly StudioComponent[]): LinkedInstanceStatus {
  if (link.detached) return 'detached';
  const master = library.find((component) => component.id === link.componentId);
  if (!master) return 'missing';
  return normalizeComponentVersion(link.componentVersion) < normalizeComponentVersion(master.version) ? 'outdated' : 'current';
}

export function createComponentInstance(component: StudioComponent): StudioBlock {
  const block = reidentifyStudioBlock(component.rootBlock);
  block.linkedComponent = { componentId: component.id, componentVersion: component.version, linkedAt: nowIso(), detached: false, detachedAt: null };
  return block;
}

// The master's tree in the instance's place: the root keeps its id, lock and visibility, margin,
// width and maximum width; everything else comes from the master.
export function refreshComponentInstance(instance: StudioBlock, master: StudioComponent): StudioBlock {
  const block = reidentifyStudioBlock(master.rootBlock);
  block.id = instance.id;
  if (instance.locked !== undefined) block.locked = instance.locked;
  else delete block.locked;
  if (instance.hidden !== undefined) block.hidden = instance.hidden;
  else delete block.hidden;
  block.style = { ...block.style, margin: deepCopy(instance.style.margin), width: instance.style.width };
  if (instance.style.maxWidth !== undefined) block.style.maxWidth = instance.style.maxWidth;
  else delete block.style.maxWidth;
  block.linkedComponent = {
    componentId: master.id,
    componentVersion: master.version,
    linkedAt: instance.linkedComponent?.linkedAt ?? nowIso(),
    detached: false,
    detachedAt: null,
  };
  return block;
}

// Two instance trees are the same when their content (ids aside) and their link version agree.
export function sameInstanceContent(a: StudioBlock | null | undefined, b: StudioBlock | null | undefined): boolean {
  if (!a || !b) return a === b;
  return (
    componentFingerprint(a) === componentFingerprint(b) &&
    a.linkedComponent?.componentVersion === b.linkedComponent?.componentVersion &&
    a.linkedComponent?.detached === b.linkedComponent?.detached
  );
}

export interface InstanceChange {
  document: StudioDocument;
  changed: boolean;
}

function replaceBlock(document: StudioDocument, id: string, make: (block: StudioBlock) => StudioBlock | null): InstanceChange {
  const copy = deepCopy(document);
  const location = locateStudioBlock(copy.blocks, id);
  if (!location) return { document, changed: false };
  const next = make(location.block);
  if (!next) return { document, changed: false };
  location.siblings[location.index] = next;
  copy.updatedAt = nowIso();
  return { document: copy, changed: true };
}

export function updateComponentInstance(document: StudioDocument, master: StudioComponent, blockId: string): InstanceChange {
  return replaceBlock(document, blockId, (block) =>
    block.linkedComponent && block.linkedComponent.componentId === master.id && !block.linkedComponent.detached ? refreshComponentInstance(block, master) : null,
  );
}

export function detachComponentInstance(document: StudioDocument, blockId: string): InstanceChange {
  return replaceBlock(document, blockId, (block) => {
    if (!block.linkedComponent || block.linkedComponent.detached) return null;
    return { ...block, linkedComponent: { ...block.linkedComponent, detached: true, detachedAt: nowIso() } };
  });
}

export function relinkComponentInstance(document: StudioDocument, master: StudioComponent, blockId: string): InstanceChange {
  return replaceBlock(document, blockId, (block) => (block.linkedComponent?.componentId === master.id ? refreshComponentInstance(block, master) : null));
}

export function replaceComponentInstance(document: StudioDocument, master: StudioComponent, blockId: string): InstanceChange {
  return replaceBlock(document, blockId, (block) => (block.linkedComponent ? refreshComponentInstance(block, master) : null));
}

export interface UpdateAllResult extends InstanceChange {
  updated: number;
  missing: string[];
}

// Rebuilds every linked, not detached instance from its master; instances of missing masters are
// skipped and their master ids reported.
export function updateAllComponentInstances(document: StudioDocument, library: readonly StudioComponent[]): UpdateAllResult {
  const targets: string[] = [];
  walkStudioBlocks(document.blocks, (block) => {
    if (block.linkedComponent && !block.linkedComponent.detached) targets.push(block.id);
  });
  let current = document;
  let updated = 0;
  const missing: string[] = [];
  for (const id of targets) {
    const block = locateStudioBlock(current.blocks, id)?.block;
    const link = block?.linkedComponent;
    if (!link) continue;
    const master = library.find((component) => component.id === link.componentId);
    if (!master) {
      if (!missing.includes(link.componentId)) missing.push(link.componentId);
      continue;
    }
    const change = updateComponentInstance(current, master, id);
    if (change.changed && !sameInstanceContent(locateStudioBlock(current.blocks, id)?.block, locateStudioBlock(change.document.blocks, id)?.block)) {
      current = change.document;
      updated += 1;
    }
  }
  return { document: current, changed: updated > 0, updated, missing };
}

export interface LinkedInstanceReportEntry {
  instanceBlockId: string;
  componentId: string;
  componentVersion: number;
  currentComponentVersion: number | null;
  status: LinkedInstanceStatus;
  linkedAt: string;
  detached: boolean;
  detachedAt: string | null;
  parentId: string | null;
  depth: number;
}

export function linkedInstanceReport(document: StudioDocument, library: readonly StudioComponent[]): LinkedInstanceReportEntry[] {
  const entries: LinkedInstanceReportEntry[] = [];
  walkStudioBlocks(document.blocks, (block, parent, depth) => {
    const link = block.linkedComponent;
    if (!link) return;
    const master = library.find((component) => component.id === link.componentId);
    entries.push({
      instanceBlockId: block.id,
      componentId: link.componentId,
      componentVersion: link.componentVersion,
      currentComponentVersion: master ? master.version : null,
      status: linkedInstanceStatus(link, library),
      linkedAt: link.linkedAt,
      detached: link.detached,
      detachedAt: link.detachedAt,
      parentId: parent ? parent.id : null,
      depth,
    });
  });
  return entries;
}

// Rewrites the edited document's entry; a refused write is ignored.
export function writeLinkedInstanceReport(document: StudioDocument, library: readonly StudioComponent[]): void {
  const stored = readPlainJson<Record<string, unknown>>(STUDIO_KEYS.linkedInstances, {}, isPlainObject);
  stored[document.id] = { documentId: document.id, capturedAt: nowIso(), instances: linkedInstanceReport(document, library) };
  writeStoredJson(STUDIO_KEYS.linkedInstances, stored);
}
