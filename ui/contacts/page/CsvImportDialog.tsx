import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { FileUp, Upload } from 'lucide-react';
import { AppButton } from '../../kit';
import { decodeCsvBytes, encodingLabel, isCsvFileName, NOT_A_CSV_FILE, readContactCsv, summarizeCsvRows, UNREADABLE_CSV, type CreateListHandler } from '../import';
import type { StoredImport } from '../storedImport';
import type { ContactImportResult, ContactImportRow, ContactList } from '../types';
import { DialogFrame, Figure } from './DialogFrame';
import { ImportOutcome } from './ImportOutcome';
import { ImportDestination } from './ImportDestination';
import { SAVING_IMPORT, useStoredImport } from './useStoredImport';

export interface ImportDialogProps {
  open: boolean;
  lists: readonly ContactList[];
  onClose: () => void;
  // Imports the rows into the store; the outcome tells when they are stored.
  onImport: (rows: readonly ContactImportRow[], listId: string | null) => StoredImport;
  onCreateList: CreateListHandler;
}

export function CsvImportDialog(props: ImportDialogProps) {
  return props.open ? <CsvImportBody {...props} /> : null;
}

function nextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function CsvImportBody({ lists, onClose, onImport, onCreateList }: ImportDialogProps) {
  const [fileName, setFileName] = useState('');
  const [rows, setRows] = useState<ContactImportRow[] | null>(null);
  const [encoding, setEncoding] = useState('');
  const [progress, setProgress] = useState<number | null>(null);
  const [listId, setListId] = useState('');
  const [error, setError] = useState('');
  const [importing, setImporting] = useState(false);
  const { phase, track } = useStoredImport();
  const reading = useRef<AbortController | null>(null);

  useEffect(() => () => reading.current?.abort(), []);

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    reading.current?.abort();
    if (!isCsvFileName(file.name)) {
      setError(NOT_A_CSV_FILE);
      setRows(null);
      setFileName('');
      setProgress(null);
      return;
    }
    const controller = new AbortController();
    reading.current = controller;
    setError('');
    setRows(null);
    setEncoding('');
    setFileName(file.name);
    setProgress(0);
    let decoded: ReturnType<typeof decodeCsvBytes>;
    try {
      decoded = decodeCsvBytes(new Uint8Array(await file.arrayBuffer()));
    } catch {
      if (controller.signal.aborted) return;
      setProgress(null);
      setError(UNREADABLE_CSV);
      return;
    }
    const outcome = await readContactCsv(decoded.text, { signal: controller.signal, onProgress: (fraction) => !controller.signal.aborted && setProgress(fraction) });
    if (controller.signal.aborted) return;
    setProgress(null);
    if (outcome.ok) {
      setRows(outcome.rows);
      setEncoding(encodingLabel(decoded));
    } else setError(outcome.error);
  };

  const runImport = async () => {
    if (!rows || rows.length === 0) {
      setError('Select a CSV file before importing.');
      return;
    }
    setImporting(true);
    setError('');
    // Lets the busy state show before a large import takes the page.
    await nextPaint();
    try {
      await track(onImport(rows, listId === '' ? null : listId));
    } finally {
      setImporting(false);
    }
  };

  const summary = rows ? summarizeCsvRows(rows) : null;
  const busy = importing;

  if (phase.kind === 'not-saved' || phase.kind === 'complete') {
    const { result } = phase;
    const saved = phase.kind === 'complete';
    return (
      <DialogFrame className="import-contacts-modal" kicker="Contacts CSV import" title="Import contacts" titleId="csv-import-title" closeLabel="Close CSV import" onClose={onClose}
        footer={<AppButton onClick={onClose}>Done</AppButton>}>
        <ImportOutcome saved={saved} heading={saved ? 'Import complete' : 'Import not saved yet'} reason={phase.kind === 'not-saved' ? phase.message : undefined}>
          {saved ? (
            <>
              <strong>{result.imported.toLocaleString()} contacts imported</strong>
              <p>Velmora validated every row, skipped invalid records and handled duplicate contacts automatically.</p>
            </>
          ) : null}
          <ImportFigures result={result} />
        </ImportOutcome>
      </DialogFrame>
    );
  }

  return (
    <DialogFrame
      className="import-contacts-modal"
      kicker="Contacts CSV import"
      title="Import contacts"
      titleId="csv-import-title"
      closeLabel="Close CSV import"
      onClose={onClose}
      closable={!busy}
      footer={
        <>
          <AppButton variant="secondary" onClick={onClose} disabled={busy}>
            Cancel
          </AppButton>
          <AppButton leftIcon={<Upload size={16} aria-hidden="true" />} disabled={!rows || rows.length === 0} loading={busy} onClick={() => void runImport()}>
            Import contacts
          </AppButton>
        </>
      }
    >
      <section className="form-section">
        <div className="form-section-heading">
          <h3>Select your CSV file</h3>
          <p>Velmora detects standard contact column headings automatically.</p>
        </div>
        <label className="csv-upload-zone">
          <FileUp size={24} aria-hidden="true" />
          <strong>{fileName || 'Choose a CSV file'}</strong>
          <span>Required column: Email. Optional columns: first name, last name, company, phone, job title, city, country and tags.</span>
          <input type="file" accept=".csv,text/csv" aria-label="CSV file" onChange={(event) => void chooseFile(event)} disabled={busy} />
        </label>
        {progress !== null ? (
          <div className="contacts-import-progress" role="status">
            <span>Reading {fileName}… {Math.floor(progress * 100)}%</span>
            <progress max={1} value={progress} aria-label="Reading the CSV file" />
          </div>
        ) : null}
        {summary ? (
          <div className="contacts-figures" aria-label="CSV summary">
            <Figure label="Rows detected" value={summary.rows} />
            <Figure label="Valid email rows" value={summary.validEmailRows} />
            <Figure label="Invalid rows" value={summary.invalidRows} />
            <p className="csv-encoding">{encoding}</p>
          </div>
        ) : null}
      </section>
      <ImportDestination
        description="Optionally add imported contacts to an existing contact list."
        noListLabel="Import without a list"
        newListPlaceholder="e.g. August prospects"
        lists={lists}
        listId={listId}
        onListChange={setListId}
        onCreateList={onCreateList}
        onError={setError}
        disabled={busy}
      />
      {phase.kind === 'saving' ? (
        <p className="contacts-import-saving" role="status">
          {SAVING_IMPORT}
        </p>
      ) : null}
      {error ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : null}
    </DialogFrame>
  );
}

function ImportFigures({ result }: { result: ContactImportResult }) {
  return (
    <div className="contacts-figures">
      <Figure label="Imported" value={result.imported} />
      <Figure label="Duplicates" value={result.duplicates} />
      <Figure label="Invalid" value={result.invalid} />
      <Figure label="Existing added to list" value={result.existingAddedToList} />
    </div>
  );
}
