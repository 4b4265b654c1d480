import { useMemo, useState } from 'react';
import { StudioDialog } from '../page/StudioDialog';
import { ComponentPreview } from './ComponentPreview';
import { componentReasonLabel, listComponentSnapshots } from './history';
import { normalizeComponentTags, updateComponentMetadata } from './library';
import { STUDIO_COMPONENT_CATEGORIES, type ComponentSnapshot, type StudioComponent } from './types';
import { restoreComponentVersion, saveManualComponentSnapshot } from './versions';
import { componentSnapshotChanges } from './snapshotChanges';

const dateTime = (value: string) => {
  const time = Date.parse(value);
  return Number.isNaN(time) ? 'Unknown time' : new Date(time).toLocaleString('en-IN', { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' });
};

export function EditComponentDialog({ component, onSaved, onClose }: { component: StudioComponent; onSaved: (library: StudioComponent[]) => void; onClose: () => void }) {
  const [name, setName] = useState(component.name);
  const [description, setDescription] = useState(component.description);
  const [category, setCategory] = useState(String(component.category));
  const [tags, setTags] = useState(component.tags.join(', '));
  return (
    <StudioDialog
      title="Edit component"
      subtitle={`Metadata changes create version ${component.version + 1}.`}
      onClose={onClose}
      className="studio-edit-component-dialog"
      footer={
        <>
          <button type="button" className="studio-secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="studio-primary-button"
            disabled={!name.trim()}
            onClick={() => {
              onSaved(updateComponentMetadata(component.id, { name, description, category, tags: normalizeComponentTags(tags) }));
              onClose();
            }}
          >
            Save changes
          </button>
        </>
      }
    >
      <ComponentPreview root={component.rootBlock} />
      <label className="studio-field">
        <span>Name</span>
        <input value={name} maxLength={80} onChange={(event) => setName(event.target.value)} />
      </label>
      <label className="studio-field">
        <span>Description</span>
        <textarea value={description} maxLength={240} onChange={(event) => setDescription(event.target.value)} />
      </label>
      <label className="studio-field">
        <span>Category</span>
        <select value={category} onChange={(event) => setCategory(event.target.value)}>
          {STUDIO_COMPONENT_CATEGORIES.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </select>
      </label>
      <label className="studio-field">
        <span>Tags</span>
        <input value={tags} onChange={(event) => setTags(event.target.value)} />
      </label>
    </StudioDialog>
  );
}

export interface ComponentHistoryDialogProps {
  component: StudioComponent;
  onRestored: (component: StudioComponent, library: StudioComponent[], message: string) => void;
  onMessage: (message: string) => void;
  onClose: () => void;
}

export function ComponentHistoryDialog({ component, onRestored, onMessage, onClose }: ComponentHistoryDialogProps) {
  const [shown, setShown] = useState(component);
  const [revision, setRevision] = useState(0);
  const snapshots = useMemo(() => listComponentSnapshots(shown.id), [shown, revision]);
  const [chosenId, setChosenId] = useState<string | null>(() => listComponentSnapshots(component.id)[0]?.snapshotId ?? null);
  const chosen: ComponentSnapshot | undefined = snapshots.find((snapshot) => snapshot.snapshotId === chosenId);
  const changes = chosen ? componentSnapshotChanges(chosen.component, shown) : null;
  return (
    <StudioDialog title="Component history" subtitle={`${shown.name} · current version ${shown.version}`} onClose={onClose} className="studio-component-history-dialog">
      <div className="studio-dialog-actions">
        <button
          type="button"
          className="studio-secondary-button"
          title="Save a snapshot of the current version"
          onClick={() => {
            onMessage(saveManualComponentSnapshot(shown));
            setRevision((value) => value + 1);
          }}
        >
          Save snapshot
        </button>
      </div>
      <div className="studio-component-history">
        <ol className="studio-component-history__timeline">
          <li>
            <strong>{`Current · v${shown.version}`}</strong> <span>{dateTime(shown.updatedAt)}</span>
          </li>
          {snapshots.length === 0 ? <li>No earlier versions have been recorded yet.</li> : null}
          {snapshots.map((snapshot) => (
            <li key={snapshot.snapshotId}>
              <button type="button" className={snapshot.snapshotId === chosenId ? 'is-selected' : ''} onClick={() => setChosenId(snapshot.snapshotId)}>
                <strong>{`v${snapshot.version}`}</strong> {componentReasonLabel(snapshot.reason)} <span>{dateTime(snapshot.capturedAt)}</span>
              </button>
            </li>
          ))}
        </ol>
        {chosen && changes ? (
          <div className="studio-component-history__preview">
            <h3>{`Version ${chosen.version}`}</h3>
            <p>{componentReasonLabel(chosen.reason)}</p>
            <button
              type="button"
              className="studio-primary-button"
              onClick={() => {
                const result = restoreComponentVersion(shown, chosen);
                setShown(result.component);
                setRevision((value) => value + 1);
                onRestored(result.component, result.library, result.message);
              }}
            >
              {`Restore as v${shown.version + 1}`}
            </button>
            <div className="studio-component-history__chips">
              {(['Structure', 'Content', 'Style', 'Metadata'] as const).map((label) => (
                <span key={label} className={changes[label] ? 'is-changed' : ''}>
                  {label}
                </span>
              ))}
            </div>
            <ComponentPreview root={chosen.component.rootBlock} />
            <dl>
              <dt>Name</dt>
              <dd>{chosen.component.name}</dd>
              <dt>Category</dt>
              <dd>{chosen.component.category}</dd>
              <dt>Description</dt>
              <dd>{chosen.component.description || 'No description'}</dd>
              <dt>Tags</dt>
              <dd>{chosen.component.tags?.length ? chosen.component.tags.join(', ') : 'No tags'}</dd>
            </dl>
          </div>
        ) : (
          <p>Select an earlier version to preview it.</p>
        )}
      </div>
    </StudioDialog>
  );
}
