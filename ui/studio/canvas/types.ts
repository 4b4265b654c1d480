import type { StudioBlockType, StudioStylePatch } from '../model/types';

export type LinkedInstanceStatus = 'current' | 'outdated' | 'missing' | 'detached';

// What the canvas shows on the badge of a component instance.
export interface CanvasLinkedStatus {
  status: LinkedInstanceStatus;
  componentName?: string;
  instanceVersion?: number;
  masterVersion?: number;
}

// The editor operations the canvas calls.
export interface CanvasOperations {
  onSelect: (id: string | null, parentId: string | null, additive: boolean) => void;
  onUpdateContent: (id: string, html: string) => void;
  onUpdateStyle: (id: string, patch: StudioStylePatch) => void;
  onDropNew: (type: StudioBlockType, parentId: string | null, index: number) => void;
  onMoveBlock: (id: string, parentId: string | null, index: number) => void;
  onDropComponent: (componentId: string, parentId: string | null, index: number) => void;
  onOpenContextMenu: (position: { x: number; y: number }, id: string) => void;
}

export function linkedBadgeLabel(status: LinkedInstanceStatus): string {
  if (status === 'outdated') return 'Update available';
  if (status === 'missing') return 'Missing component';
  if (status === 'detached') return 'Detached';
  return 'Linked';
}

export function linkedBadgeTooltip(linked: CanvasLinkedStatus): string {
  const parts = [
    linked.componentName,
    linked.instanceVersion !== undefined ? `Instance v${linked.instanceVersion}` : undefined,
    linked.masterVersion !== undefined ? `Master v${linked.masterVersion}` : undefined,
  ].filter((part): part is string => typeof part === 'string' && part !== '');
  return parts.length > 0 ? parts.join(' · ') : linkedBadgeLabel(linked.status);
}
