import { useId } from 'react';
import { Braces, Info, TriangleAlert, WandSparkles } from 'lucide-react';
import { AppButton } from '../../kit';
import { mergeFieldCatalog } from '../../templateDomain/mergeFields';
import type { MergeFieldSource } from '../../templateDomain/types';
import { SectionHeading } from './editorParts';

const legend: readonly MergeFieldSource[] = ['Contact data', 'Sender account', 'Generated', 'System', 'Compliance'];

function sourceClass(source: MergeFieldSource): string {
  return `template-field-source template-field-source-${source.toLowerCase().replace(/\s+/g, '-')}`;
}

interface DynamicContentSectionProps {
  variantLines: string;
  onVariantLinesChange: (lines: string) => void;
  onInsert: (token: string) => void;
  onInsertVariant: () => void;
  touchingWarning: string | null;
  detectedTags: readonly string[];
}

export function DynamicContentSection({
  variantLines,
  onVariantLinesChange,
  onInsert,
  onInsertVariant,
  touchingWarning,
  detectedTags,
}: DynamicContentSectionProps) {
  const helperId = useId();
  return (
    <section className="form-section">
      <SectionHeading
        icon={Braces}
        title="Dynamic content"
        description="Personalize contact data, add safe fallbacks, and rotate approved variants per recipient. Click a field to insert it."
      />
      <div className="template-dynamic-guide">
        <Info size={16} aria-hidden="true" />
        <div>
          <strong>How dynamic content works</strong>
          <p>Each field is replaced when Velmora prepares the message for a recipient. Preview values below are examples only.</p>
        </div>
      </div>
      <ul className="template-field-legend" aria-label="Field sources">
        {legend.map((source) => (
          <li key={source} className={sourceClass(source)}>
            {source}
          </li>
        ))}
      </ul>
      <div className="template-field-grid">
        {mergeFieldCatalog.map((field) => (
          <button
            key={field.key}
            type="button"
            className="template-field-button"
            title={`${field.label}: ${field.description}`}
            onClick={() => onInsert(field.token)}
          >
            <span className="template-field-button-head">
              <strong>{field.label}</strong>
              <span className={sourceClass(field.source)}>{field.source}</span>
            </span>
            <code>{field.token}</code>
            <span className="template-field-description">{field.description}</span>
            <span className="template-field-example">
              Example <em>{field.preview}</em>
            </span>
          </button>
        ))}
      </div>
      <p className="template-form-note">
        Fields with a value after “|” include a fallback: <code>{'{{firstName|there}}'}</code> becomes Alice when a first name exists and
        there when it does not.
      </p>
      <div className="template-variant-composer">
        <div className="form-field">
          <label className="form-field-caption" htmlFor={`${helperId}-lines`}>
            <WandSparkles size={13} aria-hidden="true" /> Create a custom variant
          </label>
          <textarea
            id={`${helperId}-lines`}
            rows={4}
            value={variantLines}
            aria-describedby={helperId}
            onChange={(event) => onVariantLinesChange(event.target.value)}
          />
          <small className="form-field-helper" id={helperId}>
            Enter one approved alternative per line, then insert the set into the active field.
          </small>
        </div>
        <AppButton variant="secondary" size="small" onClick={onInsertVariant}>
          Insert variant set
        </AppButton>
      </div>
      {touchingWarning ? (
        <p className="template-touching-warning" role="status">
          <TriangleAlert size={15} aria-hidden="true" />
          {touchingWarning}
        </p>
      ) : null}
      <div className="template-detected-tags">
        <strong>Detected in this template</strong>
        {detectedTags.length === 0 ? (
          <p>No dynamic fields detected yet.</p>
        ) : (
          <ul aria-label="Detected merge tags">
            {detectedTags.map((tag) => (
              <li key={tag}>
                <code>{tag}</code>
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}
