import { useEffect, useMemo, useRef, useState } from 'react';
import '../checks/checkPanels.css';
import { lintStudioDocument, studioLintCounts, studioLintScore } from '../checks/lint';
import type { StudioDocument } from '../model/types';
import { StudioDialog } from '../page/StudioDialog';
import type { StudioNotificationTone } from '../persistence/notificationStore';
import { downloadStudioHtml, downloadStudioText, type StudioExportResult } from '../render/files';
import { exportStudioPdf } from '../render/pdf';
import { exportStudioDocumentJson, parseStudioDocumentText, readStudioDocumentFile, STUDIO_FILE_LIMIT_BYTES, STUDIO_FILE_TOO_LARGE } from './documentFile';
import { exportSuccessMessage, readinessCounts, STUDIO_EXPORT_CARDS, STUDIO_EXPORT_FAILED, type StudioExportKind } from './importExportModel';
import { buildStudioExportPackage } from './package';

export interface StudioImportExportDialogProps {
  open: boolean;
  document: StudioDocument;
  onClose: () => void;
  // Takes an accepted document into the editor (reset and autosave snapshot are the caller's).
  onImport: (document: StudioDocument) => void;
  notify: (tone: StudioNotificationTone, title: string, message?: string) => void;
}

const RUNNERS: Record<StudioExportKind, (document: StudioDocument) => StudioExportResult | Promise<StudioExportResult>> = {
  html: downloadStudioHtml,
  pdf: (document) => exportStudioPdf(document),
  text: downloadStudioText,
  zip: buildStudioExportPackage,
  json: exportStudioDocumentJson,
};

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : '';
}

export function StudioImportExportDialog({ open, document, onClose, onImport, notify }: StudioImportExportDialogProps) {
  const [pasted, setPasted] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<StudioExportKind | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const issues = useMemo(() => lintStudioDocument(document), [document]);
  const counts = studioLintCounts(issues);
  const score = studioLintScore(issues);

  useEffect(() => {
    if (!open) return;
    setPasted('');
    setError('');
    setBusy(null);
  }, [open]);

  if (!open) return null;

  async function runExport(kind: StudioExportKind) {
    if (busy) return;
    const card = STUDIO_EXPORT_CARDS.find((entry) => entry.kind === kind)!;
    setBusy(kind);
    setError('');
    try {
      const result = await RUNNERS[kind](document);
      notify('success', card.success, exportSuccessMessage(result));
    } catch (failure) {
      const message = messageOf(failure);
      setError(message || STUDIO_EXPORT_FAILED);
      notify('error', 'Export failed', message || STUDIO_EXPORT_FAILED);
    } finally {
      setBusy(null);
    }
  }

  function accept(text: string, notifySize: boolean) {
    const result = parseStudioDocumentText(text);
    if (!result.ok) {
      setError(result.message);
      if (notifySize || result.message !== STUDIO_FILE_TOO_LARGE) notify('error', 'Import failed', result.message);
      return;
    }
    onImport(result.document);
    notify('success', 'Studio document imported', `${result.document.name} is now open in the editor.`);
    onClose();
  }

  async function importFile(file: File | undefined) {
    if (!file) return;
    if (file.size > STUDIO_FILE_LIMIT_BYTES) {
      setError(STUDIO_FILE_TOO_LARGE);
      notify('error', 'Import failed', STUDIO_FILE_TOO_LARGE);
      return;
    }
    const result = await readStudioDocumentFile(file);
    if (!result.ok) {
      setError(result.message);
      notify('error', 'Import failed', result.message);
      return;
    }
    onImport(result.document);
    notify('success', 'Studio document imported', `${result.document.name} is now open in the editor.`);
    onClose();
  }

  const hasErrors = counts.errors > 0;
  return (
    <StudioDialog
      title="Import or Export"
      subtitle="Production files, editable backups, and portable packages"
      onClose={onClose}
      closeLabel="Close import and export"
      className="studio-import-export"
    >
      <div className={`studio-export-readiness ${hasErrors ? 'has-errors' : 'is-ready'}`}>
        <strong>{`Export readiness: ${score}/100`}</strong>
        <span>{readinessCounts(counts.errors, counts.warnings)}</span>
        <p>Exports remain available so you can review drafts. Resolve pre-send errors before using the email in a live campaign.</p>
      </div>
      <div className="studio-import-export__cards">
        {STUDIO_EXPORT_CARDS.map((card) => (
          <button
            key={card.kind}
            type="button"
            className="studio-import-export__card"
            disabled={busy !== null}
            aria-busy={busy === card.kind}
            onClick={() => void runExport(card.kind)}
          >
            <strong>{card.title}</strong>
            <span>{card.description}</span>
            {busy === card.kind ? <span className="studio-spinner" aria-hidden="true" /> : null}
          </button>
        ))}
        <button type="button" className="studio-import-export__card" disabled={busy !== null} onClick={() => fileInput.current?.click()}>
          <strong>Import Studio JSON</strong>
          <span>Open a template exported from Velmora.</span>
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          accept=".json,.velmora.json,application/json"
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            void importFile(file);
          }}
        />
      </div>
      <section className="studio-dialog-section">
        <h3>Paste JSON</h3>
        <textarea
          rows={9}
          value={pasted}
          placeholder="Paste an Velmora Studio document JSON object here"
          onChange={(event) => {
            setPasted(event.target.value);
            setError('');
          }}
        />
        {error ? <p className="studio-import-export__error">{error}</p> : null}
        <div className="studio-dialog-actions">
          <button type="button" className="studio-primary-button" disabled={!pasted.trim() || busy !== null} onClick={() => accept(pasted, false)}>
            Import Pasted JSON
          </button>
        </div>
      </section>
    </StudioDialog>
  );
}
