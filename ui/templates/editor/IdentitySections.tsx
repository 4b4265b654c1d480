// The editor's first sections: template information, purpose and compliance footer, sender
// identity, inbox presentation and the plain-text content.

import { useId } from 'react';
import { FileText, Inbox, ShieldCheck, Tags, UserRound } from 'lucide-react';
import { templateCategorySuggestions } from '../../templateDomain/mergeFields';
import type { TemplatePurpose, TemplateStatus } from '../../templateDomain/types';
import { FieldFrame, SectionHeading, SwitchField, type SectionProps } from './editorParts';

const statusChoices: ReadonlyArray<{ value: TemplateStatus; label: string }> = [
  { value: 'draft', label: 'Draft' },
  { value: 'ready', label: 'Ready' },
  { value: 'archived', label: 'Archived' },
];

const purposeChoices: ReadonlyArray<{ value: TemplatePurpose; label: string }> = [
  { value: 'marketing', label: 'Marketing' },
  { value: 'newsletter', label: 'Newsletter' },
  { value: 'cold-outreach', label: 'Cold outreach' },
  { value: 'transactional', label: 'Transactional' },
];

const senderPoolPlaceholder = ['Customer Success', 'Client Services', 'Account Team', 'Support Desk'].join('\n');

const plainTextPlaceholder = [
  'Hi {{firstName}},',
  '',
  'I wanted to introduce how we help teams like {{company}} resolve support requests faster.',
  '',
  'Regards,',
  '{{senderName}}',
].join('\n');

interface InformationSectionProps extends SectionProps {
  onChooseFormat: (format: 'plain-text' | 'html') => void;
}

export function InformationSection({ draft, update, onChooseFormat }: InformationSectionProps) {
  const suggestionsId = useId();
  return (
    <section className="form-section">
      <SectionHeading icon={Tags} title="Template information" description="Set the internal identity, category and readiness status." />
      <div className="form-grid">
        <FieldFrame label="Template name *">
          {({ id }) => (
            <input
              id={id}
              data-autofocus
              value={draft.name}
              placeholder="IT Support Introduction"
              onChange={(event) => update({ name: event.target.value })}
            />
          )}
        </FieldFrame>
        <FieldFrame label="Category">
          {({ id }) => (
            <>
              <input
                id={id}
                value={draft.category}
                placeholder="Cold Outreach"
                list={suggestionsId}
                onChange={(event) => update({ category: event.target.value })}
              />
              <datalist id={suggestionsId}>
                {templateCategorySuggestions.map((suggestion) => (
                  <option key={suggestion} value={suggestion} />
                ))}
              </datalist>
            </>
          )}
        </FieldFrame>
        <FieldFrame label="Status">
          {({ id }) => (
            <select id={id} value={draft.status} onChange={(event) => update({ status: event.target.value as TemplateStatus })}>
              {statusChoices.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </select>
          )}
        </FieldFrame>
        <div className="form-field" role="group" aria-labelledby={`${suggestionsId}-format`}>
          <span id={`${suggestionsId}-format`}>Email format</span>
          <div className="template-format-choice">
            {(['plain-text', 'html'] as const).map((format) => (
              <button
                key={format}
                type="button"
                className={draft.format === format ? 'template-format-option active' : 'template-format-option'}
                aria-pressed={draft.format === format}
                onClick={() => onChooseFormat(format)}
              >
                {format === 'html' ? 'HTML' : 'Plain text'}
              </button>
            ))}
          </div>
        </div>
      </div>
    </section>
  );
}

export function ComplianceSection({ draft, update, insertable }: SectionProps) {
  return (
    <section className="form-section">
      <SectionHeading
        icon={ShieldCheck}
        title="Purpose & compliance footer"
        description="Prepare reusable identity and unsubscribe details for launch-ready campaigns."
      />
      <FieldFrame label="Template purpose">
        {({ id }) => (
          <select id={id} value={draft.purpose} onChange={(event) => update({ purpose: event.target.value as TemplatePurpose })}>
            {purposeChoices.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        )}
      </FieldFrame>
      <SwitchField
        label="Attach compliance footer"
        description="Add business identity, address and unsubscribe language when sending."
        checked={draft.includeComplianceFooter}
        onChange={(checked) => update({ includeComplianceFooter: checked })}
      />
      {draft.includeComplianceFooter ? (
        <>
          <div className="form-grid">
            <FieldFrame
              label="Business / compliance identity *"
              hint="Shown in the compliance footer. It is separate from the visible sender display name."
            >
              {({ id, hintId }) => (
                <input
                  id={id}
                  {...insertable('businessName')}
                  value={draft.businessName}
                  placeholder="Your legal or trading business identity"
                  aria-describedby={hintId}
                  onChange={(event) => update({ businessName: event.target.value })}
                />
              )}
            </FieldFrame>
            <FieldFrame label="Unsubscribe label">
              {({ id }) => (
                <input
                  id={id}
                  {...insertable('unsubscribeText')}
                  value={draft.unsubscribeText}
                  placeholder="Unsubscribe from future emails"
                  onChange={(event) => update({ unsubscribeText: event.target.value })}
                />
              )}
            </FieldFrame>
          </div>
          <FieldFrame
            label="Physical postal address *"
            hint="Dynamic content is supported here too. Keep a real compliant mailing address where required; use dynamic fields only for legitimate variable components."
          >
            {({ id, hintId }) => (
              <textarea
                id={id}
                {...insertable('postalAddress')}
                rows={3}
                value={draft.postalAddress}
                placeholder="Business address shown in the email footer"
                aria-describedby={hintId}
                onChange={(event) => update({ postalAddress: event.target.value })}
              />
            )}
          </FieldFrame>
          <p className="template-form-note">
            The unsubscribe link uses <code>{'{{unsubscribeUrl}}'}</code>. Until hosted unsubscribe infrastructure is connected, Velmora
            renders a mailto fallback.
          </p>
        </>
      ) : null}
    </section>
  );
}

export function SenderIdentitySection({ draft, update }: SectionProps) {
  return (
    <section className="form-section">
      <SectionHeading
        icon={UserRound}
        title="Sender identity"
        description="Control the visible From name without changing the authenticated sender email address."
      />
      <FieldFrame
        label="Sender Name Pool"
        hint="One approved display name per line. Velmora consistently assigns one name to each recipient so retries keep the same visible identity. Leave empty to use the selected sender account name. The real From email address never changes."
      >
        {({ id, hintId }) => (
          <textarea
            id={id}
            rows={5}
            value={draft.senderDisplayNames.join('\n')}
            placeholder={senderPoolPlaceholder}
            aria-describedby={hintId}
            // Empty lines stay while editing; the submission drops them.
            onChange={(event) => update({ senderDisplayNames: event.target.value === '' ? [] : event.target.value.split('\n') })}
          />
        )}
      </FieldFrame>
      <SwitchField
        label="Append sender-account signature"
        description="When enabled, the signature saved on the campaign's selected sender account is appended after this template."
        checked={draft.appendSenderSignature}
        onChange={(checked) => update({ appendSenderSignature: checked })}
      />
      <p className="template-form-note">Velmora branding is never added automatically to customer-facing sender names or message content.</p>
    </section>
  );
}

export function InboxSection({ draft, update, insertable }: SectionProps) {
  return (
    <section className="form-section">
      <SectionHeading icon={Inbox} title="Inbox presentation" description="Define the subject and optional preview text shown in the inbox." />
      <FieldFrame label="Email subject *">
        {({ id }) => (
          <input
            id={id}
            {...insertable('subject')}
            value={draft.subject}
            placeholder="A better way to support {{company}}"
            onChange={(event) => update({ subject: event.target.value })}
          />
        )}
      </FieldFrame>
      <FieldFrame label="Preview text" hint="Keep this concise. Some email clients display it immediately after the subject.">
        {({ id, hintId }) => (
          <input
            id={id}
            {...insertable('previewText')}
            value={draft.previewText}
            placeholder="A brief preview shown beside the subject line."
            aria-describedby={hintId}
            onChange={(event) => update({ previewText: event.target.value })}
          />
        )}
      </FieldFrame>
    </section>
  );
}

export function PlainTextSection({ draft, update, insertable }: SectionProps) {
  return (
    <section className="form-section">
      <SectionHeading icon={FileText} title="Plain-text content *" description="Required fallback content for every email client." />
      <FieldFrame label="Message body">
        {({ id }) => (
          <textarea
            id={id}
            {...insertable('plainTextContent')}
            rows={12}
            value={draft.plainTextContent}
            placeholder={plainTextPlaceholder}
            onChange={(event) => update({ plainTextContent: event.target.value })}
          />
        )}
      </FieldFrame>
    </section>
  );
}
