import { useState, type ReactNode } from 'react';
import { defaultStudioSocialLinks } from '../model/blocks';
import type { StudioBlock, StudioBlockPatch, StudioBorderStyle, StudioDocument, StudioStylePatch, StudioTextAlign } from '../model/types';
import { numberField, widthNumber, widthPercent } from './pageLogic';
import { ColorSwatchInput } from '../../kit';

export interface StudioPropertiesPanelProps {
  document: StudioDocument;
  block: StudioBlock | null;
  linkedInstance?: ReactNode;
  onDocument: (document: StudioDocument) => void;
  onBlock: (patch: StudioBlockPatch) => void;
  onStyle: (patch: StudioStylePatch) => void;
  onOpenVariables: () => void;
  onOpenImages: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

const FONTS: [string, string][] = [
  ['Arial', 'Arial, Helvetica, sans-serif'],
  ['Georgia', 'Georgia, serif'],
  ['Verdana', 'Verdana, Geneva, sans-serif'],
  ['Tahoma', 'Tahoma, Geneva, sans-serif'],
  ['Trebuchet MS', "'Trebuchet MS', sans-serif"],
  ['Times New Roman', "'Times New Roman', serif"],
];

const TEXT_KINDS = new Set(['heading', 'text', 'button', 'footer']);
const TYPOGRAPHY_KINDS = new Set(['heading', 'text', 'button', 'footer', 'social']);

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="studio-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

function NumberInput({ label, value, min, max, step, onChange }: { label: string; value: number; min?: number; max?: number; step?: number; onChange: (value: number) => void }) {
  return (
    <Field label={label}>
      <input type="number" min={min} max={max} step={step} value={Number.isFinite(value) ? value : 0} onChange={(event) => onChange(numberField(event.target.value))} />
    </Field>
  );
}

function colorValue(color: string): string {
  return /^#[0-9a-f]{6}$/i.test(color) ? color : '#ffffff';
}

function DocumentSettings({ document, onDocument }: Pick<StudioPropertiesPanelProps, 'document' | 'onDocument'>) {
  const settings = (patch: Partial<StudioDocument['settings']>) => onDocument({ ...document, settings: { ...document.settings, ...patch } });
  return (
    <>
      <header className="studio-properties__header">
        <h2>Email Settings</h2>
        <p>Document-level configuration</p>
      </header>
      <Field label="Template name">
        <input value={document.name} onChange={(event) => onDocument({ ...document, name: event.target.value })} />
      </Field>
      <Field label="Subject line">
        <input value={document.settings.subject} onChange={(event) => settings({ subject: event.target.value })} />
      </Field>
      <Field label="Preheader">
        <textarea rows={4} value={document.settings.preheader} onChange={(event) => settings({ preheader: event.target.value })} />
      </Field>
      <NumberInput label="Email width" min={320} max={900} value={document.settings.width} onChange={(width) => settings({ width })} />
      <Field label="Page background">
        <ColorSwatchInput value={document.settings.backgroundColor} pickerValue={colorValue(document.settings.backgroundColor)} onChange={(event) => settings({ backgroundColor: event.target.value })} />
      </Field>
      <Field label="Content background">
        <ColorSwatchInput value={document.settings.contentBackgroundColor} pickerValue={colorValue(document.settings.contentBackgroundColor)} onChange={(event) => settings({ contentBackgroundColor: event.target.value })} />
      </Field>
    </>
  );
}

function SocialEditor({ block, onBlock }: { block: StudioBlock; onBlock: (patch: StudioBlockPatch) => void }) {
  const links = block.socialLinks && block.socialLinks.length > 0 ? block.socialLinks : defaultStudioSocialLinks();
  const change = (index: number, patch: Partial<(typeof links)[number]>) => onBlock({ socialLinks: links.map((link, at) => (at === index ? { ...link, ...patch } : link)) });
  return (
    <section className="studio-properties__section">
      <h3>Social networks</h3>
      <p className="studio-muted">
        Enable a network, then paste its complete public profile URL. Networks without a URL remain visible in Design mode for setup, but are omitted from Preview and exported files.
      </p>
      {links.map((link, index) => (
        <div key={link.platform} className="studio-social-row">
          <label>
            <input type="checkbox" checked={link.enabled} onChange={(event) => change(index, { enabled: event.target.checked })} />
            {link.label}
          </label>
          <input
            aria-label={`${link.label} URL`}
            placeholder={link.platform === 'email' ? 'mailto:hello@example.com' : 'https://...'}
            disabled={!link.enabled}
            value={link.url}
            onChange={(event) => change(index, { url: event.target.value })}
          />
          {link.enabled && link.url.trim() === '' ? <small>Add a URL to include this network in Preview and exports.</small> : null}
        </div>
      ))}
    </section>
  );
}

function SpacingFields({ title, value, onChange }: { title: string; value: StudioBlock['style']['padding']; onChange: (patch: Partial<StudioBlock['style']['padding']>) => void }) {
  return (
    <section className="studio-properties__section">
      <h3>{title}</h3>
      <div className="studio-field-grid">
        {(['top', 'right', 'bottom', 'left'] as const).map((side) => (
          <NumberInput key={side} label={side} min={0} max={200} value={value[side]} onChange={(number) => onChange({ [side]: number })} />
        ))}
      </div>
    </section>
  );
}

// The right panel: document settings without a selection, else the primary block's properties.
export function StudioPropertiesPanel(props: StudioPropertiesPanelProps) {
  const { block, onBlock, onStyle } = props;
  if (!block) {
    return (
      <aside className="studio-properties" aria-label="Properties">
        <DocumentSettings document={props.document} onDocument={props.onDocument} />
      </aside>
    );
  }
  const style = block.style;
  const typography = style.typography;
  const padding = style.padding;
  return (
    <aside className="studio-properties" aria-label="Properties">
      <header className="studio-properties__header">
        <h2>{block.name}</h2>
        <p>{block.type}</p>
      </header>
      {props.linkedInstance}
      {TEXT_KINDS.has(block.type) ? (
        <section className="studio-properties__section">
          <Field label="HTML content">
            <textarea rows={6} value={block.content ?? ''} onChange={(event) => onBlock({ content: event.target.value })} />
          </Field>
          <button type="button" className="studio-secondary-button" title="Insert personalization variable" onClick={props.onOpenVariables}>
            {'{{ }}'}
          </button>
        </section>
      ) : null}
      {block.type === 'social' ? <SocialEditor block={block} onBlock={onBlock} /> : null}
      {block.type === 'button' || block.type === 'image' ? (
        <Field label="Link URL">
          <input value={block.href ?? ''} onChange={(event) => onBlock({ href: event.target.value })} />
        </Field>
      ) : null}
      {block.type === 'image' ? (
        <section className="studio-properties__section">
          <button type="button" className="studio-image-preview-button" onClick={props.onOpenImages}>
            {block.src ? <img src={block.src} alt="" /> : 'Select image'}
          </button>
          <button type="button" className="studio-secondary-button" onClick={props.onOpenImages}>
            Open image library
          </button>
          <Field label="Image URL">
            <input value={block.src ?? ''} onChange={(event) => onBlock({ src: event.target.value })} />
          </Field>
          <Field label="Alt text">
            <input value={block.alt ?? ''} onChange={(event) => onBlock({ alt: event.target.value })} />
          </Field>
        </section>
      ) : null}
      {TYPOGRAPHY_KINDS.has(block.type) ? (
        <section className="studio-properties__section">
          <h3>Typography</h3>
          <Field label="Font family">
            <select value={typography.fontFamily} onChange={(event) => onStyle({ typography: { fontFamily: event.target.value } })}>
              {FONTS.some(([, value]) => value === typography.fontFamily) ? null : <option value={typography.fontFamily}>{typography.fontFamily}</option>}
              {FONTS.map(([label, value]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </Field>
          <NumberInput label="Font size" min={8} max={96} value={typography.fontSize} onChange={(fontSize) => onStyle({ typography: { fontSize } })} />
          <NumberInput label="Weight" min={100} max={900} step={100} value={typography.fontWeight} onChange={(fontWeight) => onStyle({ typography: { fontWeight } })} />
          <NumberInput label="Line height" min={0.8} max={3} step={0.1} value={typography.lineHeight} onChange={(lineHeight) => onStyle({ typography: { lineHeight } })} />
          <NumberInput label="Letter spacing" min={-5} max={20} step={0.1} value={typography.letterSpacing} onChange={(letterSpacing) => onStyle({ typography: { letterSpacing } })} />
          <Field label="Text color">
            <ColorSwatchInput value={typography.color} pickerValue={colorValue(typography.color)} onChange={(event) => onStyle({ typography: { color: event.target.value } })} />
          </Field>
          <div className="studio-segmented" role="group" aria-label="Alignment">
            {(['left', 'center', 'right'] as StudioTextAlign[]).map((align) => (
              <button key={align} type="button" aria-pressed={typography.align === align} className={typography.align === align ? 'is-active' : ''} onClick={() => onStyle({ typography: { align } })}>
                {align}
              </button>
            ))}
          </div>
        </section>
      ) : null}
      <section className="studio-properties__section">
        <h3>Layout</h3>
        <dl className="studio-facts">
          <dt>Block width</dt>
          <dd>{style.width}</dd>
          <dt>Padding T/R/B/L</dt>
          <dd>
            {padding.top}/{padding.right}/{padding.bottom}/{padding.left}
          </dd>
        </dl>
        <div className="studio-width-field">
          <span>Width</span>
          <input type="range" min={10} max={100} aria-label="Width slider" value={widthNumber(style.width)} onChange={(event) => onStyle({ width: widthPercent(event.target.value) })} />
          <WidthNumberField width={style.width} onWidth={(width) => onStyle({ width })} />
          <span>%</span>
        </div>
        <NumberInput
          label="Maximum width"
          min={0}
          max={1200}
          value={style.maxWidth ?? 0}
          onChange={(maxWidth) => onStyle({ maxWidth: maxWidth === 0 ? undefined : maxWidth })}
        />
      </section>
      <section className="studio-properties__section">
        <h3>Appearance</h3>
        <Field label="Background">
          <ColorSwatchInput value={style.backgroundColor} pickerValue={colorValue(style.backgroundColor)} onChange={(event) => onStyle({ backgroundColor: event.target.value })} />
        </Field>
        <NumberInput label="Border width" min={0} max={20} value={style.border.width} onChange={(width) => onStyle({ border: { width } })} />
        <NumberInput label="Radius" min={0} max={100} value={style.border.radius} onChange={(radius) => onStyle({ border: { radius } })} />
        <Field label="Border style">
          <select value={style.border.style} onChange={(event) => onStyle({ border: { style: event.target.value as StudioBorderStyle } })}>
            <option value="solid">Solid</option>
            <option value="dashed">Dashed</option>
            <option value="dotted">Dotted</option>
          </select>
        </Field>
        <Field label="Border color">
          <ColorSwatchInput value={style.border.color} pickerValue={colorValue(style.border.color)} onChange={(event) => onStyle({ border: { color: event.target.value } })} />
        </Field>
      </section>
      <SpacingFields title="Padding" value={style.padding} onChange={(patch) => onStyle({ padding: patch })} />
      <SpacingFields title="Margin" value={style.margin} onChange={(patch) => onStyle({ margin: patch })} />
      <div className="studio-dialog-actions">
        <button type="button" className="studio-secondary-button" onClick={props.onDuplicate}>
          Duplicate
        </button>
        <button type="button" className="studio-danger-button" onClick={props.onDelete}>
          Delete
        </button>
      </div>
    </aside>
  );
}

// The width as a number. Each keystroke stores the clamped percentage, but the field keeps the text
// being typed until it loses the focus: otherwise "3" on the way to "35" would turn into 10 at once.
function WidthNumberField({ width, onWidth }: { width: string | undefined; onWidth: (width: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      min={10}
      max={100}
      aria-label="Width"
      value={draft ?? widthNumber(width)}
      onChange={(event) => {
        setDraft(event.target.value);
        onWidth(widthPercent(event.target.value));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}
