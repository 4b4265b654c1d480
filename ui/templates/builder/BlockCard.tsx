import { ArrowDown, ArrowUp, Check, Copy, CopyPlus, GripVertical, Lock, LockOpen, Trash2 } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { blockLabel, type BuilderBlock } from './builderTypes';
import type { BuilderActions } from './useBuilderState';

const SECTION_TYPES = new Set(['header', 'hero', 'cta', 'card', 'two-column', 'three-column', 'footer']);
const THIRD_TEXT_TYPES = new Set(['hero', 'cta', 'three-column', 'footer']);
const LINK_TYPES = new Set(['button', 'hero', 'cta']);

interface BlockCardProps {
  block: BuilderBlock;
  first: boolean;
  last: boolean;
  selected: boolean;
  dragging: boolean;
  actions: BuilderActions;
}

// The caption labels its control by id: a label wrapped around a text area would take the text
// into the control's name.
export function Field({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="studio-v2-block-field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
    </div>
  );
}

// One block of the canvas: its header with the block actions, then its text fields.
export function BlockCard({ block, first, last, selected, dragging, actions }: BlockCardProps) {
  const label = blockLabel(block.type);
  const update = (patch: Partial<BuilderBlock>) => actions.update(block.id, patch);
  const locked = block.locked;
  const columns = block.type === 'two-column' || block.type === 'three-column';
  const classes = ['studio-v2-block', selected ? 'selected' : '', dragging ? 'dragging' : ''].filter(Boolean).join(' ');

  const text = (key: 'content' | 'secondaryContent' | 'tertiaryContent', fieldLabel: string, rows: number) => (
    <Field label={fieldLabel}>
      {(id) => <textarea id={id} rows={rows} disabled={locked} value={block[key] ?? ''} onChange={(event) => update({ [key]: event.target.value })} />}
    </Field>
  );

  return (
    <article
      className={classes}
      aria-label={`${label} block`}
      draggable={!locked}
      onClick={() => actions.select(block.id)}
      onFocus={() => actions.select(block.id)}
      onDragStart={(event) => {
        if (locked) {
          event.preventDefault();
          return;
        }
        event.dataTransfer.effectAllowed = 'move';
        event.dataTransfer.setData('application/x-velmora-block', block.id);
        actions.startDrag(block.id);
      }}
      onDragEnd={() => actions.startDrag(null)}
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => {
        event.preventDefault();
        actions.drop(block.id);
      }}
    >
      <header className="studio-v2-block-header">
        <GripVertical size={15} aria-hidden="true" />
        {selected ? <Check size={14} aria-label="Selected" /> : null}
        <strong>{label}</strong>
        {locked ? <Lock size={13} aria-label="Locked" /> : null}
        <span className="studio-v2-block-actions">
          <button type="button" title="Move up" aria-label="Move up" disabled={locked || first} onClick={() => actions.move(block.id, -1)}>
            <ArrowUp size={14} aria-hidden="true" />
          </button>
          <button type="button" title="Move down" aria-label="Move down" disabled={locked || last} onClick={() => actions.move(block.id, 1)}>
            <ArrowDown size={14} aria-hidden="true" />
          </button>
          <button type="button" title="Copy" aria-label="Copy" onClick={() => actions.copy(block.id)}>
            <Copy size={14} aria-hidden="true" />
          </button>
          <button type="button" title="Duplicate" aria-label="Duplicate" onClick={() => actions.duplicate(block.id)}>
            <CopyPlus size={14} aria-hidden="true" />
          </button>
          <button type="button" title={locked ? 'Unlock' : 'Lock'} aria-label={locked ? 'Unlock' : 'Lock'} onClick={() => update({ locked: !locked })}>
            {locked ? <LockOpen size={14} aria-hidden="true" /> : <Lock size={14} aria-hidden="true" />}
          </button>
          <button type="button" title="Delete" aria-label="Delete" disabled={locked} onClick={() => actions.remove(block.id)}>
            <Trash2 size={14} aria-hidden="true" />
          </button>
        </span>
      </header>
      <div className="studio-v2-block-body">
        {block.type === 'heading' || block.type === 'button' ? text('content', 'Text', 2) : null}
        {block.type === 'paragraph' ? text('content', 'Text', 5) : null}
        {block.type === 'html' ? text('content', 'Markup', 5) : null}
        {SECTION_TYPES.has(block.type) ? (
          <>
            {text('content', columns ? 'First column' : 'Title', 2)}
            {text('secondaryContent', columns ? 'Second column' : 'Supporting text', 3)}
            {THIRD_TEXT_TYPES.has(block.type) ? text('tertiaryContent', block.type === 'footer' ? 'Unsubscribe text' : block.type === 'three-column' ? 'Third column' : 'Button text', 2) : null}
          </>
        ) : null}
        {LINK_TYPES.has(block.type) ? (
          <Field label="Destination URL">
            {(id) => <input id={id} type="url" disabled={locked} value={block.url ?? ''} onChange={(event) => update({ url: event.target.value })} />}
          </Field>
        ) : null}
        {block.type === 'header' ? (
          <Field label="Logo URL">
            {(id) => <input id={id} type="url" disabled={locked} value={block.url ?? ''} onChange={(event) => update({ url: event.target.value })} />}
          </Field>
        ) : null}
        {block.type === 'image' ? (
          <>
            <Field label="Image URL">
              {(id) => <input id={id} type="url" disabled={locked} value={block.url ?? ''} onChange={(event) => update({ url: event.target.value })} />}
            </Field>
            <Field label="Alt text">
              {(id) => <input id={id} disabled={locked} value={block.alt ?? ''} onChange={(event) => update({ alt: event.target.value })} />}
            </Field>
          </>
        ) : null}
        {block.type === 'spacer' ? (
          <Field label="Height in pixels">
            {(id) => <input id={id} type="number" min={8} max={200} disabled={locked} value={block.content} onChange={(event) => update({ content: event.target.value })} />}
          </Field>
        ) : null}
      </div>
    </article>
  );
}
