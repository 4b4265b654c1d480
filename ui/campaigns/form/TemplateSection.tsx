import { FileText } from 'lucide-react';
import type { CampaignTemplate } from '../../templateDomain';
import { EmptyStoreNotice, SectionHeading } from './formParts';
import { plural } from './formLabels';

export interface TemplateSectionProps {
  templates: readonly CampaignTemplate[];
  templateId: string;
  onChoose: (id: string) => void;
}

function TemplatePreview({ template }: { template: CampaignTemplate }) {
  const tags = template.mergeTags ?? [];
  return (
    <div className="campaign-template-preview">
      <div className="campaign-template-preview-heading">
        <div>
          <strong>{template.name}</strong>
          <span>
            {template.category.trim() || 'Uncategorized'} · {template.format === 'html' ? 'HTML + text' : 'Plain text'}
          </span>
        </div>
        <span className={`template-status template-status-${template.status}`}>{template.status}</span>
      </div>
      <div className="campaign-template-preview-field">
        <span>Subject</span>
        <p>{template.subject}</p>
      </div>
      <div className="campaign-template-preview-field">
        <span>Message preview</span>
        <pre>{template.plainTextContent}</pre>
      </div>
      <div className="campaign-template-preview-meta">
        <span>{plural(tags.length, 'merge tag', 'merge tags')}</span>
        <span>
          Preview text: {template.previewText.trim() ? 'Configured' : 'Not configured'}
        </span>
      </div>
    </div>
  );
}

export function TemplateSection({ templates, templateId, onChoose }: TemplateSectionProps) {
  const chosen = templates.find((template) => template.id === templateId);
  return (
    <section className="form-section">
      <SectionHeading icon={<FileText size={18} />} title="Email Template" help="Choose reusable content marked Ready in the Templates module." />
      {templates.length === 0 ? (
        <EmptyStoreNotice title="No Email Templates available" text="Open Templates and create reusable email content before creating a campaign." />
      ) : (
        <>
          <label className="form-field">
            <span>Email template</span>
            <select value={chosen ? chosen.id : ''} onChange={(event) => onChoose(event.target.value)}>
              <option value="">Select an email template</option>
              {templates.map((template) => (
                <option key={template.id} value={template.id} disabled={template.status !== 'ready'}>
                  {template.status === 'ready' ? template.name : `${template.name} (${template.status})`}
                </option>
              ))}
            </select>
          </label>
          {chosen ? <TemplatePreview template={chosen} /> : null}
        </>
      )}
    </section>
  );
}
