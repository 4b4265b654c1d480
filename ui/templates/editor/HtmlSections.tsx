// The editor's HTML sections, present while the format is HTML: the HTML content and its delivery
// as the message itself or as a personalised PDF attachment.

import { Blocks, Code, FileOutput } from 'lucide-react';
import { EmptyState } from '../../kit';
import type { TemplateDeliveryMode } from '../types';
import { FieldFrame, SectionHeading, type SectionProps } from './editorParts';

// The visual block builder is not part of this version: its place shows the kit's placeholder,
// and the HTML is written as source. Tags chosen while the source has the focus are appended.
export function HtmlContentSection({ draft, update, insertable }: SectionProps) {
  const { onFocus } = insertable('htmlContent');
  return (
    <section className="form-section">
      <SectionHeading icon={Code} title="HTML content *" description="Add the formatted HTML version of the message." />
      <EmptyState
        className="template-builder-placeholder"
        icon={<Blocks size={30} aria-hidden="true" />}
        title="Block builder"
        description="The visual block builder is not available in this version yet. Write the message's HTML as source below."
      />
      <FieldFrame label="HTML source">
        {({ id }) => (
          <textarea
            id={id}
            className="template-html-source"
            rows={26}
            spellCheck={false}
            value={draft.htmlContent}
            onFocus={onFocus}
            onChange={(event) => update({ htmlContent: event.target.value })}
          />
        )}
      </FieldFrame>
    </section>
  );
}

const deliveryChoices: ReadonlyArray<{ value: TemplateDeliveryMode; label: string; description: string }> = [
  { value: 'email', label: 'Send as email', description: 'Use the HTML template as the message body.' },
  {
    value: 'pdf-attachment',
    label: 'Send as personalized PDF',
    description: 'Render this HTML separately for each recipient and attach the resulting PDF.',
  },
];

export function HtmlDeliverySection({ draft, update }: SectionProps) {
  return (
    <section className="form-section">
      <SectionHeading
        icon={FileOutput}
        title="HTML delivery"
        description="Choose whether this HTML is sent as the email itself or rendered as a personalized PDF attachment for every recipient."
      />
      <div className="template-delivery-choice" role="radiogroup" aria-label="HTML delivery">
        {deliveryChoices.map((choice) => (
          <label key={choice.value} className={draft.deliveryMode === choice.value ? 'template-delivery-option active' : 'template-delivery-option'}>
            <input
              type="radio"
              name="template-delivery-mode"
              value={choice.value}
              checked={draft.deliveryMode === choice.value}
              onChange={() => update({ deliveryMode: choice.value })}
            />
            <span>
              <strong>{choice.label}</strong>
              <small>{choice.description}</small>
            </span>
          </label>
        ))}
      </div>
      {draft.deliveryMode === 'pdf-attachment' ? (
        <>
          <FieldFrame
            label="PDF file name *"
            hint="Dynamic fields are allowed. Velmora will create a separate file name for each recipient. The .pdf extension is added automatically when omitted."
          >
            {({ id, hintId }) => (
              <input
                id={id}
                value={draft.pdfFileName}
                placeholder="Proposal-{{firstName}}.pdf"
                aria-describedby={hintId}
                onChange={(event) => update({ pdfFileName: event.target.value })}
              />
            )}
          </FieldFrame>
          <FieldFrame
            label="Email message accompanying PDF *"
            hint="This becomes the email body while the personalized HTML is rendered into the attached PDF. Dynamic fields are resolved per recipient during campaign execution."
          >
            {({ id, hintId }) => (
              <textarea
                id={id}
                rows={6}
                value={draft.pdfEmailMessage}
                aria-describedby={hintId}
                onChange={(event) => update({ pdfEmailMessage: event.target.value })}
              />
            )}
          </FieldFrame>
          <p className="template-form-note">
            The PDF is not stored permanently in the template. Velmora will render it from the recipient-specific HTML during sending, create a
            temporary PDF, attach it, then remove the temporary file.
          </p>
        </>
      ) : null}
    </section>
  );
}
