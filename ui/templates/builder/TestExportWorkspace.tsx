import { Braces, Clipboard, FileArchive, FileCode, Mail, Printer } from 'lucide-react';
import { openExternalUrl } from '../../platform/shell';
import type { BrandKit, BuilderBlock, BuilderMessageFields } from './builderTypes';
import { buildEmlMessage, buildExportBundle, EML_FILE, HTML_FILE, TEST_MESSAGES, testMailtoLink, ZIP_FILE } from './builderExports';
import { Field } from './BlockCard';
import { downloadFile } from '../../platform/download';
import { LAYOUT_FILE_NAME, LAYOUT_FILE_TYPE, layoutFileText } from './layoutFile';

export const TEST_RECIPIENT_PLACEHOLDER = 'you@example.com';

interface TestExportWorkspaceProps {
  html: string;
  bodyText: string;
  fields: BuilderMessageFields;
  layoutFile: { kit: BrandKit; blocks: readonly BuilderBlock[] };
  recipient: string;
  onRecipientChange: (recipient: string) => void;
  status: string;
  onStatus: (status: string) => void;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function TestExportWorkspace({ html, bodyText, fields, layoutFile, recipient, onRecipientChange, status, onStatus }: TestExportWorkspaceProps) {
  const openTestEmail = async () => {
    const link = testMailtoLink(recipient, fields.subject, fields.plainTextContent, bodyText);
    if (link === null) {
      onStatus(TEST_MESSAGES.invalidRecipient);
      return;
    }
    try {
      await openExternalUrl(link);
      onStatus(TEST_MESSAGES.opened);
    } catch (error) {
      onStatus(errorText(error));
    }
  };

  const copyHtml = async () => {
    try {
      await navigator.clipboard.writeText(html);
      onStatus(TEST_MESSAGES.copied);
    } catch {
      onStatus(TEST_MESSAGES.copyBlocked);
    }
  };

  const exports = [
    { label: 'Copy HTML', hint: 'Clipboard-ready source', icon: Clipboard, run: () => void copyHtml() },
    { label: 'Download HTML', hint: 'Standalone email file', icon: FileCode, run: () => downloadFile(html, HTML_FILE.name, HTML_FILE.type) },
    { label: 'Download EML', hint: 'Open in desktop mail apps', icon: Mail, run: () => downloadFile(buildEmlMessage(html, fields), EML_FILE.name, EML_FILE.type) },
    { label: 'Print / PDF', hint: 'Use the system PDF option', icon: Printer, run: () => window.print() },
    {
      label: 'Export JSON',
      hint: 'Editable Studio template',
      icon: Braces,
      run: () => downloadFile(layoutFileText(layoutFile.kit, layoutFile.blocks), LAYOUT_FILE_NAME, LAYOUT_FILE_TYPE),
    },
    {
      label: 'Export ZIP',
      hint: 'HTML, text and JSON bundle',
      icon: FileArchive,
      run: () => downloadFile(buildExportBundle(html, fields) as Uint8Array<ArrayBuffer>, ZIP_FILE.name, ZIP_FILE.type),
    },
  ];

  return (
    <section className="studio-v2-test" aria-label="Test and export">
      <div className="studio-v2-box">
        <span className="panel-kicker">One-click test send</span>
        <h5>Prepare a real test message</h5>
        <p>
          This launch-safe version opens your default mail application with the recipient, subject and plain-text body prepared. Direct account
          sending can be connected to the existing sender engine in the next integration pass.
        </p>
        <Field label="Test recipient">
          {(id) => (
            <input id={id} type="email" placeholder={TEST_RECIPIENT_PLACEHOLDER} value={recipient} onChange={(event) => onRecipientChange(event.target.value)} />
          )}
        </Field>
        <div className="studio-v2-row">
          <button type="button" className="studio-v2-primary" onClick={() => void openTestEmail()}>
            <Mail size={15} aria-hidden="true" /> Open test email
          </button>
        </div>
        {status ? (
          <p className="studio-v2-status" role="status">
            {status}
          </p>
        ) : null}
      </div>
      <div className="studio-v2-box">
        <span className="panel-kicker">Export center</span>
        <h5>Take the email anywhere</h5>
        <div className="studio-v2-exports">
          {exports.map((entry) => (
            <button key={entry.label} type="button" className="studio-v2-export" onClick={entry.run}>
              <entry.icon size={18} aria-hidden="true" />
              <strong>{entry.label}</strong>
              <small>{entry.hint}</small>
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}
