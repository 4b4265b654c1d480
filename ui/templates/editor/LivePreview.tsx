import { useMemo } from 'react';
import { Code, FileText } from 'lucide-react';
import { previewSampleData } from '../../templateDomain/mergeFields';
import { renderEditorPreview } from '../../templateDomain/previewContent';
import { SandboxedHtmlFrame } from '../../kit/SandboxedHtmlFrame';
import type { CampaignTemplateInput } from '../../templateDomain/types';

function shown(text: string, fallback: string): string {
  return text.trim() === '' ? fallback : text;
}

// The editor's preview column: the draft filled with the sample recipient and sender.
export function LivePreview({ draft }: { draft: CampaignTemplateInput }) {
  const preview = useMemo(() => renderEditorPreview(draft), [draft]);
  const sample = previewSampleData;
  const isHtml = draft.format === 'html';

  return (
    <aside className="template-live-preview" aria-labelledby="template-live-preview-title">
      <span className="panel-kicker">Live rendering</span>
      <h3 id="template-live-preview-title">Email preview</h3>
      <div className="template-preview-box template-preview-inbox">
        <small>Subject</small>
        <strong className="template-preview-subject">{shown(preview.subject, 'Your subject will appear here')}</strong>
        <p className="template-preview-preheader">{shown(preview.previewText, 'Preview text will appear here.')}</p>
      </div>
      <div className="template-preview-box template-preview-recipient">
        <small>Preview recipient</small>
        <strong>
          {sample.firstName} {sample.lastName}
        </strong>
        <span>
          {sample.jobTitle} at {sample.company}
        </span>
      </div>
      {isHtml ? (
        preview.htmlBody.trim() === '' ? (
          <div className="template-preview-empty">
            <Code size={22} aria-hidden="true" />
            <strong>HTML preview is empty</strong>
            <p>Add HTML content to see the rendered message.</p>
          </div>
        ) : (
          <SandboxedHtmlFrame className="template-live-preview-html" title="Rendered HTML message" html={preview.html} />
        )
      ) : preview.plainBody.trim() === '' ? (
        <div className="template-preview-empty">
          <FileText size={22} aria-hidden="true" />
          <strong>Message preview is empty</strong>
          <p>Add plain-text content to see the rendered message.</p>
        </div>
      ) : (
        <pre className="template-live-preview-text">{preview.plainText}</pre>
      )}
      <p className="template-preview-note">Preview values are sample data. Real campaigns will use each contact’s saved details.</p>
    </aside>
  );
}
