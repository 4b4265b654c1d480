import { useState } from 'react';
import './components.css';
import type { StudioBlock, StudioDocument } from '../model/types';
import { detachInstance, relinkInstance, replaceInstance, updateAllInstances, updateThisInstance, type InstanceActionResult } from './instanceActions';
import { linkedInstanceStatus } from './instances';
import { ReplaceComponentDialog } from './ComponentLibraryDialog';
import type { LinkedInstanceStatus, StudioComponent } from './types';

export const LINKED_STATUS_LABELS: Record<LinkedInstanceStatus, string> = {
  outdated: 'Update available',
  missing: 'Missing component',
  detached: 'Detached',
  current: 'Linked',
};

// The badge's tooltip: component name, instance and master versions, each when known.
export function linkedBadgeTitle(status: LinkedInstanceStatus, name: string | null, instanceVersion: number | null, masterVersion: number | null): string {
  const parts = [name, instanceVersion !== null ? `Instance v${instanceVersion}` : null, masterVersion !== null ? `Master v${masterVersion}` : null].filter(
    (part): part is string => Boolean(part),
  );
  return parts.length > 0 ? parts.join(' · ') : LINKED_STATUS_LABELS[status];
}

export interface LinkedInstanceCardProps {
  document: StudioDocument;
  block: StudioBlock;
  library: StudioComponent[];
  // Stores a changed document (one recorded change).
  onDocument: (document: StudioDocument) => void;
  onMessage: (message: string) => void;
  onOpenMaster: (componentId: string) => void;
}

// The properties panel's card for a selected component instance, with its actions.
export function LinkedInstanceCard({ document, block, library, onDocument, onMessage, onOpenMaster }: LinkedInstanceCardProps) {
  const [replacing, setReplacing] = useState(false);
  const link = block.linkedComponent;
  if (!link) return null;
  const status = linkedInstanceStatus(link, library);
  const master = library.find((component) => component.id === link.componentId) ?? null;
  const apply = (result: InstanceActionResult) => {
    if (result.document) onDocument(result.document);
    onMessage(result.message);
  };
  return (
    <section className="studio-linked-instance-card">
      <header>
        <strong>{master ? master.name : 'Missing component'}</strong>
        <span>{`Instance v${link.componentVersion}${master ? ` · Master v${master.version}` : ''}`}</span>
        <span
          className={`studio-linked-status-badge studio-linked-status-badge--${status}`}
          title={linkedBadgeTitle(status, master?.name ?? null, link.componentVersion, master?.version ?? null)}
        >
          {LINKED_STATUS_LABELS[status]}
        </span>
      </header>
      {status === 'outdated' ? <p role="alert">A newer component version is available.</p> : null}
      {status === 'missing' ? <p role="alert">The master component is missing from this library.</p> : null}
      <div className="studio-dialog-actions">
        {link.detached ? (
          <button type="button" className="studio-secondary-button" disabled={!master} onClick={() => apply(relinkInstance(document, block.id, library))}>
            Relink &amp; refresh
          </button>
        ) : (
          <button type="button" className="studio-secondary-button" disabled={!master} onClick={() => apply(updateThisInstance(document, block.id, library))}>
            Update this
          </button>
        )}
        <button type="button" className="studio-secondary-button" disabled={!master} onClick={() => apply(updateAllInstances(document, library))}>
          Update all
        </button>
        <button type="button" className="studio-secondary-button" onClick={() => setReplacing(true)}>
          Replace
        </button>
        {link.detached ? null : (
          <button type="button" className="studio-secondary-button" onClick={() => apply(detachInstance(document, block.id, library))}>
            Detach
          </button>
        )}
        <button
          type="button"
          className="studio-secondary-button"
          disabled={!master}
          onClick={() => (master ? onOpenMaster(master.id) : onMessage('The linked master no longer exists in the component library.'))}
        >
          Open master
        </button>
      </div>
      {replacing ? (
        <ReplaceComponentDialog
          currentId={link.componentId}
          onChoose={(component) => {
            apply(replaceInstance(document, block.id, component, library));
            setReplacing(false);
          }}
          onClose={() => setReplacing(false)}
        />
      ) : null}
    </section>
  );
}

export function ComponentToast({ message, onDismiss }: { message: string | null; onDismiss: () => void }) {
  if (!message) return null;
  return (
    <button type="button" className="studio-component-toast" title="Dismiss" onClick={onDismiss}>
      {message}
    </button>
  );
}
