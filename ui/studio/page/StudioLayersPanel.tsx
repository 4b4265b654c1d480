import { useState, type MouseEvent } from 'react';
import { ChevronDown, ChevronRight, Eye, EyeOff, Lock, MoveDown, MoveUp, Pencil, Unlock, X } from 'lucide-react';
import type { StudioBlock, StudioBlockType } from '../model/types';

const TYPE_LABELS: Record<StudioBlockType, string> = {
  section: 'Section',
  columns: 'Columns',
  text: 'Text',
  heading: 'Heading',
  image: 'Image',
  button: 'Button',
  divider: 'Divider',
  spacer: 'Spacer',
  social: 'Social Links',
  footer: 'Footer',
};

export interface StudioLayersPanelProps {
  blocks: StudioBlock[];
  primaryId: string | null;
  selectedIds: readonly string[];
  onSelect: (id: string, additive: boolean) => void;
  onRename: (id: string, name: string) => void;
  onMove: (id: string, direction: 'up' | 'down') => void;
  onHidden: (id: string, hidden: boolean) => void;
  onLocked: (id: string, locked: boolean) => void;
  onClose: () => void;
}

interface Row {
  block: StudioBlock;
  depth: number;
}

function rowsOf(blocks: StudioBlock[], collapsed: ReadonlySet<string>, depth = 0): Row[] {
  return blocks.flatMap((block) => [{ block, depth }, ...(collapsed.has(block.id) ? [] : rowsOf(block.children ?? [], collapsed, depth + 1))]);
}

function allRows(blocks: StudioBlock[], depth = 0): Row[] {
  return blocks.flatMap((block) => [{ block, depth }, ...allRows(block.children ?? [], depth + 1)]);
}

export function StudioLayersPanel(props: StudioLayersPanelProps) {
  const [search, setSearch] = useState('');
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const query = search.trim().toLowerCase();
  const count = allRows(props.blocks).length;
  const rows = query === '' ? rowsOf(props.blocks, collapsed) : allRows(props.blocks).filter(({ block }) => block.name.toLowerCase().includes(query) || block.type.includes(query));
  const selected = new Set(props.selectedIds);

  const finishRename = () => {
    if (renaming && renaming.text.trim() !== '') props.onRename(renaming.id, renaming.text.trim());
    setRenaming(null);
  };

  return (
    <aside className="studio-layer-manager" aria-label="Layers">
      <header>
        <strong>Layers</strong>
        <small>{count} blocks</small>
        <button type="button" className="studio-icon-button" title="Close layers" aria-label="Close layers" onClick={props.onClose}>
          <X size={14} />
        </button>
      </header>
      <div className="studio-layer-search">
        <input type="search" placeholder="Search layers..." aria-label="Search layers" value={search} onChange={(event) => setSearch(event.target.value)} />
        {search ? (
          <button type="button" className="studio-icon-button" aria-label="Clear search" title="Clear search" onClick={() => setSearch('')}>
            <X size={12} />
          </button>
        ) : null}
      </div>
      <div className="studio-layer-rows">
        {rows.length === 0 ? <p className="studio-muted">No matching layers.</p> : null}
        {rows.map(({ block, depth }) => {
          const label = TYPE_LABELS[block.type] ?? block.type;
          const hasChildren = (block.children ?? []).length > 0;
          const classes = ['studio-layer-row'];
          if (selected.has(block.id)) classes.push('is-selected');
          if (props.primaryId === block.id) classes.push('is-primary');
          return (
            <div
              key={block.id}
              className={classes.join(' ')}
              style={{ paddingLeft: 8 + 17 * depth }}
              onClick={(event: MouseEvent) => props.onSelect(block.id, event.shiftKey || event.metaKey || event.ctrlKey)}
            >
              {hasChildren ? (
                <button
                  type="button"
                  className="studio-icon-button"
                  title={collapsed.has(block.id) ? 'Expand children' : 'Collapse children'}
                  aria-label={collapsed.has(block.id) ? 'Expand children' : 'Collapse children'}
                  onClick={(event) => {
                    event.stopPropagation();
                    setCollapsed((current) => {
                      const next = new Set(current);
                      if (next.has(block.id)) next.delete(block.id);
                      else next.add(block.id);
                      return next;
                    });
                  }}
                >
                  {collapsed.has(block.id) ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
                </button>
              ) : (
                <span className="studio-layer-row__spacer" />
              )}
              <span className="studio-layer-row__badge">{label.slice(0, 1)}</span>
              {renaming?.id === block.id ? (
                <input
                  autoFocus
                  aria-label="Layer name"
                  value={renaming.text}
                  onClick={(event) => event.stopPropagation()}
                  onChange={(event) => setRenaming({ id: block.id, text: event.target.value })}
                  onBlur={finishRename}
                  onKeyDown={(event) => {
                    event.stopPropagation();
                    if (event.key === 'Enter') finishRename();
                    if (event.key === 'Escape') setRenaming(null);
                  }}
                />
              ) : (
                <span className="studio-layer-row__name" onDoubleClick={() => setRenaming({ id: block.id, text: block.name || label })}>
                  {block.name || block.type}
                </span>
              )}
              <span className="studio-layer-row__actions" onClick={(event) => event.stopPropagation()}>
                <button type="button" className="studio-icon-button" title="Rename layer" aria-label="Rename layer" onClick={() => setRenaming({ id: block.id, text: block.name || label })}>
                  <Pencil size={12} />
                </button>
                <button type="button" className="studio-icon-button" title="Move up" aria-label="Move up" onClick={() => props.onMove(block.id, 'up')}>
                  <MoveUp size={12} />
                </button>
                <button type="button" className="studio-icon-button" title="Move down" aria-label="Move down" onClick={() => props.onMove(block.id, 'down')}>
                  <MoveDown size={12} />
                </button>
                <button type="button" className="studio-icon-button" title={block.hidden ? 'Show layer' : 'Hide layer'} aria-label={block.hidden ? 'Show layer' : 'Hide layer'} onClick={() => props.onHidden(block.id, !block.hidden)}>
                  {block.hidden ? <EyeOff size={12} /> : <Eye size={12} />}
                </button>
                <button type="button" className="studio-icon-button" title={block.locked ? 'Unlock layer' : 'Lock layer'} aria-label={block.locked ? 'Unlock layer' : 'Lock layer'} onClick={() => props.onLocked(block.id, !block.locked)}>
                  {block.locked ? <Lock size={12} /> : <Unlock size={12} />}
                </button>
              </span>
            </div>
          );
        })}
      </div>
      <footer>
        <small>Double-click a name to rename</small>
        <small>Shift-click for multi-select</small>
      </footer>
    </aside>
  );
}
