import { useMemo, useState } from 'react';
import { Search, Trash2 } from 'lucide-react';
import { StudioDialog } from '../page/StudioDialog';
import { builtInStudioSections } from './builtInSections';
import { deleteSavedSection, filterSections, SECTION_CATEGORY_TABS } from './sectionLibrary';
import type { StudioSection } from './types';

export interface SectionLibraryDialogProps {
  // The saved sections as read when the editor opened; kept current by this dialog's deletions.
  saved: StudioSection[];
  onSavedChange: (sections: StudioSection[]) => void;
  onInsert: (section: StudioSection) => void;
  onClose: () => void;
}

export function SectionLibraryDialog({ saved, onSavedChange, onInsert, onClose }: SectionLibraryDialogProps) {
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<string>('all');
  const [chosen, setChosen] = useState<string | null>(null);
  const listed = useMemo(() => filterSections([...builtInStudioSections, ...saved], search, tab), [saved, search, tab]);
  const selected = listed.find((section) => section.id === chosen) ?? null;

  const insert = (section: StudioSection) => {
    onInsert(section);
    onClose();
  };

  return (
    <StudioDialog
      title="Section Library"
      subtitle="Insert complete, reusable email sections"
      onClose={onClose}
      className="studio-section-library"
      footer={
        <>
          <span className="studio-muted">Double-click a section to insert it immediately.</span>
          <button type="button" className="studio-secondary-button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="studio-primary-button" disabled={!selected} onClick={() => selected && insert(selected)}>
            Insert Section
          </button>
        </>
      }
    >
      <label className="studio-search">
        <Search size={14} aria-hidden="true" />
        <input type="search" placeholder="Search sections" aria-label="Search sections" value={search} onChange={(event) => setSearch(event.target.value)} />
      </label>
      <div className="studio-tabs" role="tablist" aria-label="Section categories">
        {SECTION_CATEGORY_TABS.map((entry) => (
          <button key={entry} type="button" role="tab" aria-selected={tab === entry} className={tab === entry ? 'is-active' : ''} onClick={() => setTab(entry)}>
            {entry}
          </button>
        ))}
      </div>
      <div className="studio-section-grid">
        {listed.map((section) => (
          <article
            key={section.id}
            className={`studio-section-card${section.id === chosen ? ' is-selected' : ''}`}
            tabIndex={0}
            aria-label={section.name}
            onClick={() => setChosen(section.id)}
            onDoubleClick={() => insert(section)}
          >
            <span className="studio-section-card__count">{section.block.children?.length ?? 0} blocks</span>
            <h3>{section.name}</h3>
            <p>{section.description}</p>
            <span className="studio-badge">{section.category}</span>
            {section.source === 'user' ? (
              <button
                type="button"
                className="studio-icon-button"
                title="Delete saved section"
                aria-label="Delete saved section"
                onClick={(event) => {
                  event.stopPropagation();
                  onSavedChange(deleteSavedSection(saved, section.id));
                }}
              >
                <Trash2 size={14} />
              </button>
            ) : null}
          </article>
        ))}
      </div>
    </StudioDialog>
  );
}
