import { useMemo } from 'react';
import { sandboxedPreviewDocument } from '../../kit/sandboxDocument';
import type { BuilderMessageFields, PreviewClient, PreviewDevice } from './builderTypes';
import { canvasWidths, clientLabel, DeviceClientChoice } from './CanvasPanel';

export const PREVIEW_RECIPIENT = 'alice.johnson@example.com';
// Scripts stay inert; links may open in a window of their own.
export const CLIENT_PREVIEW_SANDBOX = 'allow-same-origin allow-popups';

interface PreviewWorkspaceProps {
  html: string;
  fields: BuilderMessageFields;
  device: PreviewDevice;
  onDeviceChange: (device: PreviewDevice) => void;
  client: PreviewClient;
  onClientChange: (client: PreviewClient) => void;
}

export function PreviewWorkspace({ html, fields, ...choice }: PreviewWorkspaceProps) {
  const document = useMemo(() => sandboxedPreviewDocument(html), [html]);
  return (
    <section className="studio-v2-preview" aria-label="Email preview workspace">
      <div className="studio-v2-preview-caption">
        <span>Professional email client preview</span>
        <strong>{fields.subject.trim() || 'Untitled email'}</strong>
        <small>{fields.previewText.trim() || 'No preview text added'}</small>
      </div>
      <div className="studio-v2-toolbar">
        <DeviceClientChoice {...choice} />
      </div>
      <div className={`studio-v2-stage studio-client-${choice.client}`}>
        <div className="studio-v2-inbox-bar" style={{ maxWidth: canvasWidths[choice.device] }}>
          <strong>{clientLabel(choice.client)}</strong>
          <span>To: {PREVIEW_RECIPIENT}</span>
          <span>From: {fields.businessName.trim() || 'Velmora Sender'}</span>
        </div>
        <iframe
          className="studio-v2-preview-frame"
          title="Email client preview"
          sandbox={CLIENT_PREVIEW_SANDBOX}
          referrerPolicy="no-referrer"
          srcDoc={document}
          style={{ maxWidth: canvasWidths[choice.device] }}
        />
      </div>
    </section>
  );
}
