import { useState } from 'react';
import { Columns2, Eye, EyeOff, Heading, Image, LayoutTemplate, Minus, MousePointerClick, Pilcrow, Share2, SquareDashed, Plus, Type } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import { usePalettePointerDrag } from '../canvas/usePalettePointerDrag';
import { flattenStudioBlocks } from '../model/tree';
import type { StudioBlock, StudioBlockType, StudioPaletteCategory, StudioPaletteEntry } from '../model/types';
import { filterPalette } from './pageLogic';

const ICONS: Record<StudioBlockType, LucideIcon> = {
  heading: Heading,
  text: Pilcrow,
  button: MousePointerClick,
  image: Image,
  divider: Minus,
  spacer: SquareDashed,
  social: Share2,
  footer: Type,
  section: LayoutTemplate,
  columns: Columns2,
};

export interface StudioSidebarProps {
  blocks: StudioBlock[];
  primaryId: string | null;
  onAdd: (type: StudioBlockType) => void;
  onSelect: (id: string) => void;
  onToggleHidden: (id: string, hidden: boolean) => void;
}

function PaletteCard({ entry, onAdd }: { entry: StudioPaletteEntry; onAdd: (type: StudioBlockType) => void }) {
  const handlers = usePalettePointerDrag(entry.type, entry.label, () => onAdd(entry.type));
  const Icon = ICONS[entry.type];
  return (
    <button type="button" className="studio-library-card" aria-label={`${entry.label} block`} data-block-type={entry.type} {...handlers}>
      <Icon size={16} aria-hidden="true" />
      <span className="studio-library-card__text">
        <strong>{entry.label}</strong>
        <small>{entry.description}</small>
      </span>
      <Plus size={14} aria-hidden="true" />
    </button>
  );
}

function depthRows(blocks: StudioBlock[], depth = 0): { block: StudioBlock; depth: number }[] {
  return blocks.flatMap((block) => [{ block, depth }, ...depthRows(block.children ?? [], depth + 1)]);
}

export function StudioSidebar({ blocks, primaryId, onAdd, onSelect, onToggleHidden }: StudioSidebarProps) {
  const [tab, setTab] = useState<'content' | 'outline'>('content');
  const [category, setCategory] = useState<StudioPaletteCategory>('content');
  const [search, setSearch] = useState('');
  const entries = filterPalette(category, search);
  const rows = depthRows(blocks);

  return (
    <aside className="studio-sidebar" aria-label="Content library">
      <small className="studio-eyebrow">Content library</small>
      <h2>Build your email</h2>
      <p>Drag a block onto the canvas or click to add it.</p>
      <div className="studio-tabs" role="tablist" aria-label="Library tabs">
        <button type="button" role="tab" aria-selected={tab === 'content'} className={tab === 'content' ? 'is-active' : ''} onClick={() => setTab('content')}>
          Content
        </button>
        <button type="button" role="tab" aria-selected={tab === 'outline'} className={tab === 'outline' ? 'is-active' : ''} onClick={() => setTab('outline')}>
          Outline
        </button>
      </div>
      {tab === 'content' ? (
        <>
          <div className="studio-segmented" role="group" aria-label="Block categories">
            <button type="button" aria-pressed={category === 'content'} className={category === 'content' ? 'is-active' : ''} onClick={() => setCategory('content')}>
              Content blocks
            </button>
            <button type="button" aria-pressed={category === 'layout'} className={category === 'layout' ? 'is-active' : ''} onClick={() => setCategory('layout')}>
              Layout blocks
            </button>
          </div>
          <input className="studio-input" type="search" placeholder="Search blocks" aria-label="Search blocks" value={search} onChange={(event) => setSearch(event.target.value)} />
          <div className="studio-library-heading">
            <strong>{category === 'content' ? 'Content' : 'Layout'}</strong>
            <small>{entries.length} available</small>
          </div>
          {entries.length === 0 ? (
            <div className="studio-empty-state">
              <strong>No blocks found</strong>
              <span>Try another search term or category.</span>
            </div>
          ) : (
            <div className="studio-library-grid">
              {entries.map((entry) => (
                <PaletteCard key={entry.type} entry={entry} onAdd={onAdd} />
              ))}
            </div>
          )}
        </>
      ) : (
        <div className="studio-outline">
          <div className="studio-library-heading">
            <strong>Document outline</strong>
            <small>{flattenStudioBlocks(blocks).length} blocks</small>
          </div>
          {rows.length === 0 ? (
            <div className="studio-empty-state">
              <strong>Your email is empty</strong>
              <span>Add a content block to begin.</span>
            </div>
          ) : (
            rows.map(({ block, depth }) => (
              <div key={block.id} className={`studio-outline-row${block.id === primaryId ? ' is-selected' : ''}`} style={{ paddingLeft: 10 + 14 * depth }}>
                <button type="button" className="studio-outline-row__select" onClick={() => onSelect(block.id)}>
                  <span className="studio-outline-row__type">{block.type.slice(0, 1).toUpperCase()}</span>
                  <span>{block.name}</span>
                  <small>{block.type}</small>
                </button>
                <button
                  type="button"
                  className="studio-icon-button"
                  title={block.hidden ? 'Show block' : 'Hide block'}
                  aria-label={block.hidden ? 'Show block' : 'Hide block'}
                  onClick={() => onToggleHidden(block.id, !block.hidden)}
                >
                  {block.hidden ? <EyeOff size={13} /> : <Eye size={13} />}
                </button>
              </div>
            ))
          )}
        </div>
      )}
    </aside>
  );
}
