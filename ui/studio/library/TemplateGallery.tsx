import { useMemo, useState, type KeyboardEvent } from 'react';
import { Check, FilePlus2, Search } from 'lucide-react';
import { SandboxedHtmlFrame } from '../../kit';
import { StudioDialog } from '../page/StudioDialog';
import { renderStudioHtml } from '../render/html';
import { builtInStudioTemplates } from './builtInTemplates';
import { filterGalleryTemplates, gallerySelection, galleryTemplates, TEMPLATE_CATEGORY_TABS, type TemplateSourceFilter } from './gallery';
import { deleteSavedTemplate, duplicateSavedTemplate, readSavedTemplates } from './templateLibrary';
import type { StudioTemplate } from './types';

export interface TemplateGalleryProps {
  onUse: (template: StudioTemplate) => void;
  onBlank: () => void;
  onClose: () => void;
}

function localDate(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString();
}

function localDateTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString();
}

const SOURCES: { id: TemplateSourceFilter; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'builtin', label: 'Built-in' },
  { id: 'user', label: 'Mine' },
];

// The template gallery: built-in designs and the user's saved templates.
export function TemplateGallery({ onUse, onBlank, onClose }: TemplateGalleryProps) {
  const [saved, setSaved] = useState<StudioTemplate[]>(() => readSavedTemplates());
  const [search, setSearch] = useState('');
  const [source, setSource] = useState<TemplateSourceFilter>('all');
  const [category, setCategory] = useState('all');
  const [chosen, setChosen] = useState<string | null>(null);

  const all = useMemo(() => galleryTemplates(builtInStudioTemplates, saved), [saved]);
  const listed = useMemo(() => filterGalleryTemplates(all, { search, source, category }), [all, search, source, category]);
  const selectedId = gallerySelection(listed, chosen);
  const selected = listed.find((template) => template.id === selectedId) ?? null;
  const previewHtml = useMemo(() => (selected ? renderStudioHtml(selected.document) : ''), [selected]);

  const use = (template: StudioTemplate) => {
    onUse(template);
    onClose();
  };

  const onCardKey = (event: KeyboardEvent<HTMLElement>, template: StudioTemplate) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      setChosen(template.id);
    }
  };

  return (
    <StudioDialog title="Template Library" subtitle="Start from a built-in design or one of your saved templates" onClose={onClose} className="studio-template-gallery">
      <div className="studio-gallery-tools">
        <label className="studio-search">
          <Search size={14} aria-hidden="true" />
          <input type="search" placeholder="Search templates" aria-label="Search templates" value={search} onChange={(event) => setSearch(event.target.value)} />
        </label>
        <div className="studio-segmented" role="group" aria-label="Template source">
          {SOURCES.map((entry) => (
            <button key={entry.id} type="button" aria-pressed={source === entry.id} className={source === entry.id ? 'is-active' : ''} onClick={() => setSource(entry.id)}>
              {entry.label}
            </button>
          ))}
        </div>
        <button type="button" className="studio-secondary-button" onClick={onBlank}>
          <FilePlus2 size={14} aria-hidden="true" /> Blank
        </button>
      </div>
      <div className="studio-tabs" role="tablist" aria-label="Template categories">
        {TEMPLATE_CATEGORY_TABS.map((tab) => (
          <button key={tab.id} type="button" role="tab" aria-selected={category === tab.id} className={category === tab.id ? 'is-active' : ''} onClick={() => setCategory(tab.id)}>
            {tab.label}
          </button>
        ))}
      </div>
      <div className="studio-gallery-body">
        <div className="studio-gallery-grid">
          {listed.length === 0 ? (
            <div className="studio-empty-state">
              <strong>No templates found</strong>
              <span>Change your filters or create a blank template.</span>
            </div>
          ) : (
            listed.map((template) => (
              <article
                key={template.id}
                className={`studio-template-card${template.id === selectedId ? ' is-selected' : ''}`}
                tabIndex={0}
                aria-label={template.name}
                aria-selected={template.id === selectedId}
                onClick={() => setChosen(template.id)}
                onDoubleClick={() => use(template)}
                onKeyDown={(event) => onCardKey(event, template)}
              >
                <div className="studio-template-card__thumb">
                  {template.thumbnail ? <img src={template.thumbnail} alt="" /> : <div className="studio-template-card__mock">{template.name}</div>}
                  {template.source === 'builtin' ? <span className="studio-badge">Built-in</span> : null}
                  {template.id === selectedId ? <Check className="studio-template-card__check" size={16} aria-label="Selected" /> : null}
                </div>
                <h3>{template.name}</h3>
                <p>{template.description}</p>
                <div className="studio-template-card__meta">
                  <span>{template.category}</span>
                  <span>{localDate(template.updatedAt)}</span>
                </div>
              </article>
            ))
          )}
        </div>
        <aside className="studio-gallery-details" aria-label="Template details">
          {selected ? (
            <>
              <SandboxedHtmlFrame html={previewHtml} title={`Preview of ${selected.name}`} className="studio-gallery-preview" minHeight={240} />
              <h3>{selected.name}</h3>
              <p>{selected.description}</p>
              {selected.tags.length > 0 ? (
                <ul className="studio-chips">
                  {selected.tags.map((tag) => (
                    <li key={tag}>{tag}</li>
                  ))}
                </ul>
              ) : null}
              <dl className="studio-facts">
                <dt>Category</dt>
                <dd>{selected.category}</dd>
                <dt>Source</dt>
                <dd>{selected.source === 'builtin' ? 'Velmora' : 'Your library'}</dd>
                <dt>Updated</dt>
                <dd>{localDateTime(selected.updatedAt)}</dd>
              </dl>
              <div className="studio-dialog-actions">
                <button type="button" className="studio-primary-button" onClick={() => use(selected)}>
                  Use this template
                </button>
                {selected.source === 'user' ? (
                  <>
                    <button type="button" className="studio-secondary-button" onClick={() => setSaved(duplicateSavedTemplate(selected.id))}>
                      Duplicate
                    </button>
                    <button
                      type="button"
                      className="studio-danger-button"
                      onClick={() => {
                        setSaved(deleteSavedTemplate(selected.id));
                        setChosen(null);
                      }}
                    >
                      Delete
                    </button>
                  </>
                ) : null}
              </div>
            </>
          ) : (
            <div className="studio-empty-state">
              <strong>Select a template</strong>
              <span>Preview details before applying it to the editor.</span>
            </div>
          )}
        </aside>
      </div>
    </StudioDialog>
  );
}
