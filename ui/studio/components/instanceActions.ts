// The linked-instance actions of the properties panel: each gives the changed document (to store
// with one recorded `setDocument`), or none, and the message to show.

import { findStudioBlock } from '../model/tree';
import type { StudioDocument } from '../model/types';
import { recordComponentUse } from './library';
import { detachComponentInstance, relinkComponentInstance, sameInstanceContent, replaceComponentInstance, updateAllComponentInstances, updateComponentInstance } from './instances';
import type { StudioComponent } from './types';

export interface InstanceActionResult {
  document: StudioDocument | null;
  message: string;
}

const quoted = (name: string) => `"${name}"`;

function masterOf(document: StudioDocument, blockId: string, library: readonly StudioComponent[]): StudioComponent | null {
  const link = findStudioBlock(document.blocks, blockId)?.linkedComponent;
  return link ? library.find((component) => component.id === link.componentId) ?? null : null;
}

export function updateThisInstance(document: StudioDocument, blockId: string, library: readonly StudioComponent[]): InstanceActionResult {
  const master = masterOf(document, blockId, library);
  if (!master) return { document: null, message: 'The master component is missing from the component library.' };
  const change = updateComponentInstance(document, master, blockId);
  if (!change.changed || sameInstanceContent(findStudioBlock(document.blocks, blockId), findStudioBlock(change.document.blocks, blockId))) return { document: null, message: 'This linked instance is already current.' };
  return { document: change.document, message: `Updated ${quoted(master.name)} to version ${master.version}.` };
}

export function relinkInstance(document: StudioDocument, blockId: string, library: readonly StudioComponent[]): InstanceActionResult {
  const master = masterOf(document, blockId, library);
  if (!master) return { document: null, message: 'The original master component is missing and cannot be relinked.' };
  const change = relinkComponentInstance(document, master, blockId);
  if (!change.changed) return { document: null, message: 'The selected instance could not be relinked.' };
  return { document: change.document, message: `Relinked and refreshed ${quoted(master.name)} to version ${master.version}.` };
}

export function updateAllInstances(document: StudioDocument, library: readonly StudioComponent[]): InstanceActionResult {
  const result = updateAllComponentInstances(document, library);
  if (!result.changed) return { document: null, message: 'All linked components are already current.' };
  const noun = result.updated === 1 ? 'instance' : 'instances';
  return { document: result.document, message: `Updated ${result.updated} linked component ${noun}.` };
}

export function replaceInstance(document: StudioDocument, blockId: string, replacement: StudioComponent, library: readonly StudioComponent[]): InstanceActionResult {
  const old = masterOf(document, blockId, library);
  const change = replaceComponentInstance(document, replacement, blockId);
  if (!change.changed) return { document: null, message: 'The selected linked instance could not be replaced.' };
  recordComponentUse(replacement.id);
  return { document: change.document, message: `Replaced ${old ? quoted(old.name) : 'Missing component'} with ${quoted(replacement.name)}.` };
}

export function detachInstance(document: StudioDocument, blockId: string, library: readonly StudioComponent[]): InstanceActionResult {
  const change = detachComponentInstance(document, blockId);
  if (!change.changed) return { document: null, message: 'This component instance is already detached.' };
  const master = masterOf(document, blockId, library);
  const name = master ? quoted(master.name) : 'Missing component';
  return { document: change.document, message: `${name} is now detached. Local edits will no longer be overwritten by Update all.` };
}
