import { useMemo, useState } from 'react';
import { ClipboardPaste } from 'lucide-react';
import { AppButton } from '../../kit';
import { pasteImportTotals, readPastedAddresses, SHOWN_INVALID_ENTRIES } from '../import';
import type { ContactImportResult } from '../types';
import type { ImportDialogProps } from './CsvImportDialog';
import { DialogFrame, Figure } from './DialogFrame';
import { ImportOutcome } from './ImportOutcome';
import { ImportDestination } from './ImportDestination';
import { SAVING_IMPORT, useStoredImport } from './useStoredImport';

export function PasteImportDialog(props: ImportDialogProps) {
  return props.open ? <PasteImportBody {...props} /> : null;
}

const EXAMPLE = ['alex@company.com', 'maria@example.org', 'team@startup.io'].join('\n');

function PasteImportBody({ lists, onClose, onImport, onCreateList }: ImportDialogProps) {
  const [text, setText] = useState('');
  const [listId, setListId] = useState('');
  const [error, setError] = useState('');
  const { phase, track } = useStoredImport();
  const saving = phase.kind === 'saving';
  const pasted = useMemo(() => readPastedAddresses(text), [text]);
  const valid = pasted.rows.length;

  const add = () => {
    if (valid === 0) {
      setError('Paste at least one valid email address, one per line.');
      return;
    }
    setError('');
    const imported = onImport(pasted.rows, listId === '' ? null : listId);
    void track(imported, pasteImportTotals(imported.result, pasted));
  };

  if (phase.kind === 'not-saved' || phase.kind === 'complete') {
    const { result } = phase;
    const saved = phase.kind === 'complete';
    return (
      <DialogFrame className="import-contacts-modal paste-emails-modal" kicker="Fast contact entry" title="Paste emails" titleId="paste-import-title" closeLabel="Close paste emails" onClose={onClose}
        footer={<AppButton onClick={onClose}>Done</AppButton>}>
        <ImportOutcome saved={saved} heading={saved ? 'Paste complete' : 'Paste not saved yet'} reason={phase.kind === 'not-saved' ? phase.message : undefined}>
          {saved ? (
            <>
              <strong>{result.imported.toLocaleString()} new contacts added</strong>
              <p>Existing contacts were linked to the selected list where applicable.</p>
            </>
          ) : null}
          <PasteFigures result={result} />
        </ImportOutcome>
      </DialogFrame>
    );
  }

  const hidden = pasted.invalid.length - SHOWN_INVALID_ENTRIES;
  return (
    <DialogFrame
      className="import-contacts-modal paste-emails-modal"
      kicker="Fast contact entry"
      title="Paste emails"
      titleId="paste-import-title"
      closeLabel="Close paste emails"
      onClose={onClose}
      closable={!saving}
      footer={
        <>
          <AppButton variant="secondary" onClick={onClose} disabled={saving}>
            Cancel
          </AppButton>
          <AppButton leftIcon={<ClipboardPaste size={16} aria-hidden="true" />} disabled={valid === 0} loading={saving} onClick={add}>
            {`Add ${valid} contacts`}
          </AppButton>
        </>
      }
    >
      <section className="form-section">
        <div className="form-section-heading">
          <h3>Paste email addresses</h3>
          <p>Enter one email address per line. Commas and semicolons are intentionally not accepted.</p>
        </div>
        <label className="form-field">
          <span>Email addresses</span>
          <textarea rows={12} value={text} disabled={saving} placeholder={EXAMPLE} onChange={(event) => setText(event.target.value)} />
        </label>
        <div className="contacts-figures" aria-label="Paste summary">
          <Figure label="Lines detected" value={pasted.lines} />
          <Figure label="Valid emails" value={valid} />
          <Figure label="Duplicates" value={pasted.duplicates} />
          <Figure label="Invalid" value={pasted.invalid.length} />
        </div>
        {pasted.invalid.length > 0 ? (
          <div className="contacts-invalid-entries" aria-label="Invalid entries">
            <strong>Invalid entries</strong>
            <ul>
              {pasted.invalid.slice(0, SHOWN_INVALID_ENTRIES).map((entry) => (
                <li key={entry.line}>
                  Line {entry.line}: {entry.text}
                </li>
              ))}
              {hidden > 0 ? <li>+{hidden} more invalid entries</li> : null}
            </ul>
          </div>
        ) : null}
      </section>
      <ImportDestination
        description="Add pasted contacts directly to a saved list."
        noListLabel="Add without a list"
        newListPlaceholder="e.g. Conference leads"
        lists={lists}
        listId={listId}
        onListChange={setListId}
        onCreateList={onCreateList}
        onError={setError}
        disabled={saving}
      />
      {saving ? (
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

function PasteFigures({ result }: { result: ContactImportResult }) {
  return (
    <div className="contacts-figures">
      <Figure label="Imported" value={result.imported} />
      <Figure label="Existing added to list" value={result.existingAddedToList} />
      <Figure label="Duplicates" value={result.duplicates} />
      <Figure label="Invalid" value={result.invalid} />
    </div>
  );
}
