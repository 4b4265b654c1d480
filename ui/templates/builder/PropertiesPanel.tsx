import { useState, type ReactNode } from 'react';
import { AlignCenter, AlignLeft, AlignRight, Bold, Copy, Italic, Save, Underline } from 'lucide-react';
import { type BlockAlignment, blockLabel, type BuilderBlock } from './builderTypes';
import { useBuilderLibraryStore } from './builderLibraryStore';
import { rewrittenContent, toneModes } from './toneRewrite';
import type { useBuilderState } from './useBuilderState';
import { ColorSwatchInput } from '../../kit';

type BuilderState = ReturnType<typeof useBuilderState>;
type PropertiesGroup = 'content' | 'style' | 'visibility' | 'assist';

const groups: ReadonlyArray<{ id: PropertiesGroup; label: string }> = [
  { id: 'content', label: 'Actions' },
  { id: 'style', label: 'Style' },
  { id: 'visibility', label: 'Visibility & lock' },
  { id: 'assist', label: 'AI quick assist' },
];

const NO_BOX_TYPES = new Set(['html', 'spacer']);
const FONT_SIZE_TYPES = new Set(['heading', 'paragraph', 'button', 'hero', 'cta', 'card', 'footer']);
const TEXT_FORMAT_TYPES = new Set(['heading', 'paragraph', 'button']);

export const SAVE_BLOCK_PROMPT = 'Name this reusable block';

// The font size a field's text gives: a value that is not a number counts as 16.
export function fontSizeFrom(text: string): number {
  const size = Number(text);
  return text.trim() === '' || !Number.isFinite(size) ? 16 : size;
}

export function PropertiesPanel({ state }: { state: BuilderState }) {
  const [open, setOpen] = useState<PropertiesGroup>('content');
  const saveBlock = useBuilderLibraryStore((library) => library.saveBlock);
  const block = state.selectedBlock;
  const { actions } = state;

  return (
    <aside className="studio-v2-panel studio-v2-properties" aria-label="Properties">
      <div className="studio-v2-panel-heading">
        <span>Panel C</span>
        <h4>{block ? blockLabel(block.type) : 'Select a block'}</h4>
      </div>
      {block === null ? (
        <p className="studio-v2-muted">Select a block to customize it.</p>
      ) : (
        groups.map((group) => (
          <section key={group.id} className="studio-v2-group">
            <button type="button" className="studio-v2-group-toggle" aria-expanded={open === group.id} onClick={() => setOpen(group.id)}>
              {group.label}
            </button>
            {open === group.id ? (
              <div className="studio-v2-group-body">
                {group.id === 'content' ? (
                  <>
                    <button
                      type="button"
                      className="studio-v2-secondary"
                      onClick={() => {
                        const name = window.prompt(SAVE_BLOCK_PROMPT, blockLabel(block.type));
                        if (name !== null && name.trim() !== '') saveBlock(name.trim(), block);
                      }}
                    >
                      <Save size={15} aria-hidden="true" /> Save reusable
                    </button>
                    <button type="button" className="studio-v2-secondary" onClick={() => actions.copy(block.id)}>
                      <Copy size={15} aria-hidden="true" /> Copy block
                    </button>
                  </>
                ) : null}
                {group.id === 'style' ? <StyleGroup block={block} update={(patch) => actions.update(block.id, patch)} /> : null}
                {group.id === 'visibility' ? (
                  <>
                    <Toggle label="Hide on desktop" checked={block.hideDesktop} onChange={(hideDesktop) => actions.update(block.id, { hideDesktop })} />
                    <Toggle label="Hide on mobile" checked={block.hideMobile} onChange={(hideMobile) => actions.update(block.id, { hideMobile })} />
                    <Toggle label="Lock editing" checked={block.locked} onChange={(locked) => actions.update(block.id, { locked })} />
                  </>
                ) : null}
                {group.id === 'assist'
                  ? toneModes.map((mode) => (
                      <button
                        key={mode.id}
                        type="button"
                        className="studio-v2-secondary"
                        onClick={() => {
                          const content = rewrittenContent(block, mode.id);
                          if (content !== null) actions.update(block.id, { content });
                        }}
                      >
                        {mode.label}
                      </button>
                    ))
                  : null}
              </div>
            ) : null}
          </section>
        ))
      )}
    </aside>
  );
}

function Toggle({ label, checked, onChange }: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="studio-v2-toggle">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="studio-v2-property" role="group" aria-label={label}>
      <span>{label}</span>
      <div>{children}</div>
    </div>
  );
}

const alignIcons = { left: AlignLeft, center: AlignCenter, right: AlignRight } as const;

function StyleGroup({ block, update }: { block: BuilderBlock; update: (patch: Partial<BuilderBlock>) => void }) {
  const boxed = !NO_BOX_TYPES.has(block.type);
  return (
    <>
      {boxed ? (
        <Row label="Alignment">
          {(['left', 'center', 'right'] as BlockAlignment[]).map((alignment) => {
            const Icon = alignIcons[alignment];
            return (
              <button
                key={alignment}
                type="button"
                aria-label={alignment === 'center' ? 'Centre' : alignment === 'left' ? 'Left' : 'Right'}
                aria-pressed={block.alignment === alignment}
                className={block.alignment === alignment ? 'active' : ''}
                onClick={() => update({ alignment })}
              >
                <Icon size={15} aria-hidden="true" />
              </button>
            );
          })}
        </Row>
      ) : null}
      {FONT_SIZE_TYPES.has(block.type) ? (
        <Row label="Font size">
          <input type="number" min={10} max={72} aria-label="Font size" value={block.fontSize} onChange={(event) => update({ fontSize: fontSizeFrom(event.target.value) })} />
          <small>px</small>
        </Row>
      ) : null}
      {TEXT_FORMAT_TYPES.has(block.type) ? (
        <Row label="Text format">
          <button type="button" aria-label="Bold" aria-pressed={block.bold} className={block.bold ? 'active' : ''} onClick={() => update({ bold: !block.bold })}>
            <Bold size={15} aria-hidden="true" />
          </button>
          <button type="button" aria-label="Italic" aria-pressed={block.italic} className={block.italic ? 'active' : ''} onClick={() => update({ italic: !block.italic })}>
            <Italic size={15} aria-hidden="true" />
          </button>
          <button
            type="button"
            aria-label="Underline"
            aria-pressed={block.underline}
            className={block.underline ? 'active' : ''}
            onClick={() => update({ underline: !block.underline })}
          >
            <Underline size={15} aria-hidden="true" />
          </button>
        </Row>
      ) : null}
      {boxed ? (
        <>
          <ColourRow label="Text or line colour" value={block.textColor} onChange={(textColor) => update({ textColor })} />
          <ColourRow label="Background" value={block.backgroundColor} onChange={(backgroundColor) => update({ backgroundColor })} />
        </>
      ) : null}
      <SliderRow label="Padding" max={64} value={block.padding} onChange={(padding) => update({ padding })} />
      <SliderRow label="Corner radius" max={32} value={block.borderRadius} onChange={(borderRadius) => update({ borderRadius })} />
    </>
  );
}

function ColourRow({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <Row label={label}>
      <ColorSwatchInput
        aria-label={`${label} picker`}
        value={value}
        pickerValue={/^#[0-9a-f]{6}$/i.test(value) ? value : '#000000'}
        showValue={false}
        onChange={(event) => onChange(event.target.value)}
      />
      <input aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} />
    </Row>
  );
}

function SliderRow({ label, max, value, onChange }: { label: string; max: number; value: number; onChange: (value: number) => void }) {
  return (
    <Row label={label}>
      <input type="range" min={0} max={max} aria-label={label} value={value} onChange={(event) => onChange(Number(event.target.value))} />
      <small>{value}px</small>
    </Row>
  );
}
