import { useMemo, useState } from 'react';
import { Monitor, Smartphone, X } from 'lucide-react';
import { ModalBackdrop } from '../../kit';
import { renderTemplatePreview } from '../../templateDomain/previewContent';
import { SandboxedHtmlFrame } from '../../kit/SandboxedHtmlFrame';
import type { CampaignTemplate } from '../../templateDomain/types';

type Device = 'desktop' | 'mobile';

// The read-only preview of a stored template, filled with sample data. It opens on the desktop view.
export function TemplatePreviewDialog({ template, onClose }: { template: CampaignTemplate; onClose: () => void }) {
  const [device, setDevice] = useState<Device>('desktop');
  const preview = useMemo(() => renderTemplatePreview(template), [template]);
  const isHtml = template.format === 'html';

  return (
    <ModalBackdrop onClose={onClose}>
      <div className="template-preview-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="template-preview-title">
        <header className="template-preview-header ui-dialog-header">
          <div className="template-preview-heading">
            <span className="panel-kicker">Template preview</span>
            <h2 id="template-preview-title">{template.name}</h2>
            <p className="template-preview-filled-subject">{preview.subject}</p>
          </div>
          <div className="template-preview-controls">
            <div className="template-preview-devices" role="group" aria-label="Preview device">
              <button
                type="button"
                className={device === 'desktop' ? 'template-preview-device-button active' : 'template-preview-device-button'}
                aria-pressed={device === 'desktop'}
                onClick={() => setDevice('desktop')}
              >
                <Monitor size={15} aria-hidden="true" /> Desktop
              </button>
              <button
                type="button"
                className={device === 'mobile' ? 'template-preview-device-button active' : 'template-preview-device-button'}
                aria-pressed={device === 'mobile'}
                onClick={() => setDevice('mobile')}
              >
                <Smartphone size={15} aria-hidden="true" /> Mobile
              </button>
            </div>
            <button type="button" className="modal-close-button" aria-label="Close preview" onClick={onClose}>
              <X size={18} aria-hidden="true" />
            </button>
          </div>
        </header>
        <div className={device === 'mobile' ? 'template-preview-device template-preview-mobile' : 'template-preview-device'}>
          <div className="template-preview-inbox-header">
            <strong>{preview.subject}</strong>
            <p>{preview.previewText.trim() !== '' ? preview.previewText : 'No preview text'}</p>
            <small>
              From: {preview.fromName} &lt;{preview.fromEmail}&gt;
            </small>
          </div>
          {isHtml ? (
            <SandboxedHtmlFrame className="template-preview-html" title={`Rendered ${template.name}`} html={preview.html} minHeight={260} />
          ) : (
            <pre className="template-preview-text">{preview.plainText}</pre>
          )}
        </div>
        <footer className="template-preview-footer">
          <span>{isHtml ? 'HTML + plain-text fallback' : 'Plain-text template'}</span>
          <span>{template.includeComplianceFooter ? 'Compliance footer enabled' : 'No compliance footer'}</span>
          <span>{template.appendSenderSignature ? 'Sender signature enabled' : 'Sender signature off'}</span>
        </footer>
      </div>
    </ModalBackdrop>
  );
}
