import { useEffect, useMemo, useRef, useState } from 'react';
import './components.css';
import { exportStudioComponentJson, parseStudioComponentFile } from '../export/componentFile';
import { formatStudioFileSize } from '../render/files';
import { StudioDialog } from '../page/StudioDialog';
import type { StudioNotificationTone } from '../persistence/notificationStore';
import { writeStudioDragData } from '../store/drag';
import { beginStudioDrag, clearStudioDrag, endStudioDrag } from '../store/drag';
import { countComponentBlocks, COMPONENT_SORTS, filterComponentsByTab, searchComponents, sortComponents, type ComponentSort } from './browse';
import { ComponentHistoryDialog, EditComponentDialog } from './ComponentMetadataDialogs';
import { ComponentPreview } from './ComponentPreview';
import {
  addComponent,
  deleteComponent,
  deleteComponents,
  duplicateComponent,
  readComponentLibrary,
  setComponentsFavorite,
  toggleComponentFavorite,
  toggleComponentPin,
} from './library';
import { STUDIO_COMPONENT_CATEGORIES, type StudioComponent } from './types';

export interface ComponentLibraryDialogProps {
  onInsert: (component: StudioComponent) => void;
  onMessage: (message: string) => void;
  notify: (tone: StudioNotificationTone, title: string, message?: string) => void;
  onClose: () => void;
  // Opens the library focused on one master ("Open master").
  focusComponentId?: string | null;
  onLibraryChange?: (library: StudioComponent[]) => void;
}

const shortDate = (value: string | null) => {
  const time = value ? Date.parse(value) : Number.NaN;
  return Number.isNaN(time) ? 'Never' : new Date(time).toLocaleDateString('en-IN', { day: 'numeric', month: 'short', year: 'numeric' });
};

const quoted = (name: string) => `"${name}"`;

export function ComponentLibraryDialog({ onInsert, onMessage, notify, onClose, focusComponentId = null, onLibraryChange }: ComponentLibraryDialogProps) {
  const [library, setLibraryState] = useState<StudioComponent[]>(() => readComponentLibrary());
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState<ComponentSort>('created');
  const [view, setView] = useState<'grid' | 'list'>('grid');
  const [tab, setTab] = useState('all');
  const [ticked, setTicked] = useState<string[]>([]);
  const [editing, setEditing] = useState<StudioComponent | null>(null);
  const [history, setHistory] = useState<StudioComponent | null>(null);
  const [focused, setFocused] = useState<string | null>(null);
  // While a card is dragged the dialog lets the pointer through to the canvas beneath it.
  const [cardDragging, setCardDragging] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const cards = useRef(new Map<string, HTMLElement>());

  const setLibrary = (next: StudioComponent[]) => {
    setLibraryState(next);
    onLibraryChange?.(next);
  };

  useEffect(() => {
    if (!focusComponentId) return;
    setQuery('');
    setTab('all');
    const timer = setTimeout(() => {
      const card = cards.current.get(focusComponentId);
      card?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
      card?.focus();
      setFocused(focusComponentId);
    }, 80);
    return () => clearTimeout(timer);
  }, [focusComponentId]);

  // Command or Control with F anywhere in this dialog (not in a dialog opened over it) goes to the search.
  useEffect(() => {
    const dialog = search.current?.closest<HTMLElement>('.studio-dialog');
    if (!dialog) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== 'f') return;
      if (!(event.target instanceof Element) || event.target.closest('.studio-dialog') !== dialog) return;
      event.preventDefault();
      search.current?.focus();
    };
    dialog.addEventListener('keydown', onKeyDown);
    return () => dialog.removeEventListener('keydown', onKeyDown);
  }, []);

  const shown = useMemo(() => sortComponents(filterComponentsByTab(searchComponents(library, query), tab), sort), [library, query, tab, sort]);
  const count = library.length;

  async function importFile(file: File | undefined) {
    const result = await parseStudioComponentFile(file ?? null);
    if (!result.ok) {
      onMessage(result.message || 'The component could not be imported.');
      return;
    }
    const added = addComponent(result.component);
    setLibrary(added.library);
    onMessage(added.duplicate ? `${quoted(added.duplicate.name)} already contains the same component design.` : `Imported ${quoted(result.component.name)}.`);
  }

  return (
    <StudioDialog
      title="Component library"
      subtitle={`${count} reusable ${count === 1 ? 'component' : 'components'} · drag a card onto the canvas`}
      onClose={onClose}
      className={`studio-component-library${cardDragging ? ' is-card-dragging' : ''}`}
    >
      <div className="studio-component-library__tools">
        <label className="studio-field">
          <input ref={search} type="search" value={query} placeholder="Search names, tags, categories..." onChange={(event) => setQuery(event.target.value)} />
          <kbd>⌘F</kbd>
        </label>
        <select aria-label="Sort components" value={sort} onChange={(event) => setSort(event.target.value as ComponentSort)}>
          {COMPONENT_SORTS.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </select>
        <button type="button" className="studio-secondary-button" aria-pressed={view === 'grid'} onClick={() => setView('grid')}>
          Grid view
        </button>
        <button type="button" className="studio-secondary-button" aria-pressed={view === 'list'} onClick={() => setView('list')}>
          List view
        </button>
        <button type="button" className="studio-secondary-button" onClick={() => fileInput.current?.click()}>
          Import
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept=".json,application/json"
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            void importFile(file);
          }}
        />
      </div>
      <div className="studio-check-tabs" role="tablist">
        {[{ value: 'all', label: 'All' }, { value: 'pinned', label: 'Pinned' }, { value: 'favorites', label: 'Favorites' }, ...STUDIO_COMPONENT_CATEGORIES].map((entry) => (
          <button key={entry.value} type="button" role="tab" aria-selected={tab === entry.value} className={tab === entry.value ? 'is-active' : ''} onClick={() => setTab(entry.value)}>
            {entry.label}
          </button>
        ))}
      </div>
      {ticked.length > 0 ? (
        <div className="studio-component-library__bulk">
          <span>{`${ticked.length} selected`}</span>
          <button type="button" className="studio-secondary-button" onClick={() => setLibrary(setComponentsFavorite(ticked, true))}>
            Favorite
          </button>
          <button type="button" className="studio-secondary-button" onClick={() => setLibrary(setComponentsFavorite(ticked, false))}>
            Unfavorite
          </button>
          <button
            type="button"
            className="studio-danger-button"
            onClick={() => {
              setLibrary(deleteComponents(ticked));
              setTicked([]);
            }}
          >
            Delete
          </button>
          <button type="button" className="studio-secondary-button" onClick={() => setTicked([])}>
            Clear
          </button>
        </div>
      ) : null}
      {shown.length === 0 ? (
        <div className="studio-check-empty">
          <strong>No components found</strong>
          <p>Change the filters, save a selected block, or import an Velmora component file.</p>
        </div>
      ) : (
        <div className={`studio-component-library__cards is-${view}`}>
          {shown.map((component) => {
            const isTicked = ticked.includes(component.id);
            const classes = ['studio-component-card', isTicked ? 'is-selected' : '', component.pinned ? 'is-pinned' : '', focused === component.id ? 'is-master-focus' : ''].filter(Boolean).join(' ');
            return (
              <article
                key={component.id}
                ref={(element) => {
                  if (element) cards.current.set(component.id, element);
                  else cards.current.delete(component.id);
                }}
                tabIndex={-1}
                className={classes}
                draggable
                onDragStart={(event) => {
                  beginStudioDrag({ kind: 'component', componentId: component.id });
                  writeStudioDragData(event.dataTransfer, { kind: 'component', componentId: component.id });
                  // Changing the page inside dragstart can cancel the drag: let it start first.
                  window.setTimeout(() => setCardDragging(true), 0);
                }}
                onDragEnd={(event) => {
                  // A drag that ends over the stage falls back to the last zone it hovered.
                  const under = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(event.clientX, event.clientY) : null;
                  if (under?.closest('.studio-email-stage')) endStudioDrag();
                  else clearStudioDrag();
                  setCardDragging(false);
                  // A drop on the canvas recorded a use: show the stored figures.
                  setLibraryState(readComponentLibrary());
                }}
                onDoubleClick={() => onInsert(component)}
              >
                <label className="studio-component-card__tick">
                  <input type="checkbox" checked={isTicked} onChange={() => setTicked(isTicked ? ticked.filter((id) => id !== component.id) : [...ticked, component.id])} />
                  Select
                </label>
                <ComponentPreview root={component.rootBlock} compact={view === 'list'} />
                <h3>
                  {component.name} {component.pinned ? <span aria-label="Pinned">📌</span> : null}
                </h3>
                <p>{component.description || 'No description'}</p>
                <div className="studio-component-card__chips">
                  <span>{component.category}</span>
                  <span>{`v${component.version}`}</span>
                  {component.tags.slice(0, 3).map((tag) => (
                    <span key={tag}>{tag}</span>
                  ))}
                </div>
                <dl className="studio-component-card__details">
                  <dt>Blocks</dt>
                  <dd>{countComponentBlocks(component)}</dd>
                  <dt>Used</dt>
                  <dd>{component.useCount}</dd>
                  <dt>Last used</dt>
                  <dd>{shortDate(component.lastUsedAt)}</dd>
                  <dt>Updated</dt>
                  <dd>{shortDate(component.updatedAt)}</dd>
                </dl>
                <div className="studio-component-card__actions">
                  <button type="button" className="studio-primary-button" onClick={() => onInsert(component)}>
                    Insert
                  </button>
                  <button type="button" className="studio-secondary-button" onClick={() => setLibrary(toggleComponentPin(component.id))}>
                    {component.pinned ? 'Unpin' : 'Pin'}
                  </button>
                  <button type="button" className="studio-secondary-button" onClick={() => setLibrary(toggleComponentFavorite(component.id))}>
                    {component.favorite ? 'Remove from favorites' : 'Add to favorites'}
                  </button>
                  <button type="button" className="studio-secondary-button" onClick={() => setEditing(component)}>
                    Edit metadata
                  </button>
                  <button type="button" className="studio-secondary-button" onClick={() => setLibrary(duplicateComponent(component.id))}>
                    Duplicate component
                  </button>
                  <button type="button" className="studio-secondary-button" onClick={() => setHistory(component)}>
                    Version history
                  </button>
                  <button
                    type="button"
                    className="studio-secondary-button"
                    onClick={() => {
                      const result = exportStudioComponentJson(component);
                      notify('success', 'Component downloaded', `${result.fileName} • ${formatStudioFileSize(result.size)}`);
                    }}
                  >
                    Export component
                  </button>
                  <button type="button" className="studio-danger-button" onClick={() => setLibrary(deleteComponent(component.id))}>
                    Delete component
                  </button>
                </div>
              </article>
            );
          })}
        </div>
      )}
      {editing ? <EditComponentDialog component={editing} onSaved={setLibrary} onClose={() => setEditing(null)} /> : null}
      {history ? (
        <ComponentHistoryDialog
          component={history}
          onRestored={(_component, next, message) => {
            setLibrary(next);
            onMessage(message);
          }}
          onMessage={onMessage}
          onClose={() => setHistory(null)}
        />
      ) : null}
    </StudioDialog>
  );
}

export function ReplaceComponentDialog({ currentId, onChoose, onClose }: { currentId: string | null; onChoose: (component: StudioComponent) => void; onClose: () => void }) {
  const [query, setQuery] = useState('');
  const library = useMemo(() => readComponentLibrary(), []);
  const needle = query.trim().toLowerCase();
  const shown = library.filter(
    (component) => component.id !== currentId && (!needle || [component.name, component.description, component.category, ...component.tags].join(' ').toLowerCase().includes(needle)),
  );
  return (
    <StudioDialog title="Replace linked component" subtitle="Choose a new master while preserving this instance's position and root ID." onClose={onClose} className="studio-replace-component-dialog">
      <input autoFocus type="search" value={query} placeholder="Search reusable components..." onChange={(event) => setQuery(event.target.value)} />
      {shown.length === 0 ? (
        <div className="studio-check-empty">
          <strong>No replacement found</strong>
          <p>Save or import another reusable component first.</p>
        </div>
      ) : (
        <div className="studio-component-library__cards is-list">
          {shown.map((component) => (
            <button key={component.id} type="button" className="studio-component-card" onClick={() => onChoose(component)}>
              <ComponentPreview root={component.rootBlock} compact />
              <strong>{component.name}</strong>
              <span>{`${component.category} · v${component.version}`}</span>
            </button>
          ))}
        </div>
      )}
    </StudioDialog>
  );
}
