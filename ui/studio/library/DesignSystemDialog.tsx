import { useState } from 'react';
import { Check } from 'lucide-react';
import type { StudioDocument } from '../model/types';
import { StudioDialog } from '../page/StudioDialog';
import { brandThemes, listDocumentColors, type BrandTheme } from './brandThemes';
import { ColorSwatchInput } from '../../kit';

export interface DesignSystemDialogProps {
  document: StudioDocument;
  onApplyTheme: (theme: BrandTheme) => void;
  onReplaceColor: (color: string, replacement: string) => void;
  onClose: () => void;
}

export function DesignSystemDialog({ document, onApplyTheme, onReplaceColor, onClose }: DesignSystemDialogProps) {
  const colors = listDocumentColors(document);
  const [chosen, setChosen] = useState<string | null>(null);
  const [from, setFrom] = useState(colors[0] ?? '#000000');
  const [to, setTo] = useState('#7f1d1d');
  const theme = brandThemes.find((entry) => entry.id === chosen) ?? null;

  const apply = (target: BrandTheme) => {
    onApplyTheme(target);
    onClose();
  };

  return (
    <StudioDialog
      title="Design System"
      subtitle="Apply a coordinated theme or replace colors globally"
      onClose={onClose}
      className="studio-design-system"
      footer={
        <button type="button" className="studio-primary-button" disabled={!theme} onClick={() => theme && apply(theme)}>
          Apply Selected Theme
        </button>
      }
    >
      <section className="studio-dialog-section">
        <h3>Complete themes</h3>
        <p className="studio-muted">Applies colors, fonts, spacing, and corner styles.</p>
        <div className="studio-theme-grid">
          {brandThemes.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={`studio-theme-card${entry.id === chosen ? ' is-selected' : ''}`}
              aria-pressed={entry.id === chosen}
              onClick={() => setChosen(entry.id)}
              onDoubleClick={() => apply(entry)}
            >
              <span className="studio-theme-card__swatches" aria-hidden="true">
                {[entry.colors.primary, entry.colors.accent, entry.colors.contentBackground, entry.colors.heading].map((color, index) => (
                  <span key={`${color}-${index}`} style={{ background: color }} />
                ))}
              </span>
              <strong>{entry.name}</strong>
              <small>{entry.description}</small>
              {entry.id === chosen ? <Check size={14} aria-hidden="true" /> : null}
            </button>
          ))}
        </div>
      </section>
      <section className="studio-dialog-section">
        <h3>Global color replacement</h3>
        <p className="studio-muted">Update every exact occurrence of a color in the document.</p>
        <div className="studio-color-list">
          {colors.map((color) => (
            <button key={color} type="button" className={color === from ? 'is-active' : ''} onClick={() => setFrom(color)}>
              <span className="studio-swatch" style={{ background: color }} aria-hidden="true" />
              {color}
            </button>
          ))}
        </div>
        <div className="studio-color-replace">
          <label className="studio-field">
            <span>Replace</span>
            <ColorSwatchInput value={from} onChange={(event) => setFrom(event.target.value)} />
          </label>
          <span aria-hidden="true">→</span>
          <label className="studio-field">
            <span>With</span>
            <ColorSwatchInput value={to} onChange={(event) => setTo(event.target.value)} />
          </label>
          <button type="button" className="studio-secondary-button" onClick={() => onReplaceColor(from, to)}>
            Replace All
          </button>
        </div>
      </section>
    </StudioDialog>
  );
}
