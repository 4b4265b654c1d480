// The editor's HTML sections, present while the format is HTML: the HTML content and its delivery
// as the message itself or as a personalised PDF attachment.

import { Code, FileOutput } from 'lucide-react';
import { BlockEmailBuilder } from '../builder/BlockEmailBuilder';
import type { TemplateDeliveryMode } from '../../templateDomain/types';
import { FieldFrame, SectionHeading, type SectionProps } from './editorParts';

// The block builder edits the HTML; its source mode shows the HTML as text. Tags chosen while the
// builder has the focus are appended to the HTML (the builder keeps its layout until its next
// visual edit).
export function HtmlContentSection({ draft, update, insertable }: SectionProps) {
  const { onFocus } = insertable('htmlContent');
  return (
    <section className="form-section">
      <SectionHeading icon={Code} title="HTML content *" description="Add the formatted HTML version of the message." />
      <BlockEmailBuilder
        value={draft.htmlContent}
        subject={draft.subject}
        previewText={draft.previewText}
        plainTextContent={draft.plainTextContent}
        includeComplianceFooter={draft.includeComplianceFooter}
        businessName={draft.businessName}
        postalAddress={draft.postalAddress}
        unsubscribeText={draft.unsubscribeText}
        onChange={(htmlContent) => update({ htmlContent })}
        onFocus={onFocus}
      />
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
