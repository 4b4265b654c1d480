import { useCallback, useRef, useState } from 'react';
import { Plus } from 'lucide-react';
import { createDefaultStudioDocument } from '../model/blocks';
import type { StudioDocument } from '../model/types';
import { readCurrentStudioDocument, saveCurrentStudioDocument, StudioErrorBoundary } from '../persistence';
import { useStudioEditorStore } from '../store/studioEditorStore';
import { isUntouchedCanvas, pageStatusLabel, type StudioPageStatus } from './pageLogic';
import { StudioDialog } from './StudioDialog';
import { StudioEditor } from './StudioEditor';
import './studio.css';

// One editor instance: the document is read from storage when the instance is created.
function EditorInstance({ onChange, onSave }: { onChange: () => void; onSave: (document: StudioDocument) => void }) {
  // The store takes the document before anything renders from it: after a render failure it still
  // holds the document that failed, and an editor drawing that first would fail again before its
  // own reset could run.
  const [initial] = useState<StudioDocument>(() => {
    const document = readCurrentStudioDocument();
    useStudioEditorStore.getState().resetStudio(document);
    return document;
  });
  return <StudioEditor key={initial.id} initialDocument={initial} onChange={onChange} onSave={onSave} />;
}

// The "AI Studio" page: a standalone e-mail design workspace around one stored document.
export function StandaloneStudioPage() {
  const [generation, setGeneration] = useState(0);
  // The editor of an older generation (before "New canvas") saves nothing on its way out.
  const current = useRef(0);
  const [savedAt, setSavedAt] = useState<string | null>(null);
  const [status, setStatus] = useState<StudioPageStatus>('idle');

  const save = useCallback((document: StudioDocument, ofGeneration: number) => {
    if (ofGeneration !== current.current) return;
    setStatus('saving');
    try {
      saveCurrentStudioDocument(document);
    } catch (error) {
      setStatus('error');
      throw error;
    }
    setSavedAt(new Date().toISOString());
    setStatus('saved');
  }, []);

  const changed = useCallback(() => setStatus('idle'), []);

  // "New canvas" asks before it replaces a design the user has worked on.
  const [confirmingNew, setConfirmingNew] = useState(false);
  const askForNewCanvas = () => {
    if (isUntouchedCanvas(useStudioEditorStore.getState().document)) newCanvas();
    else setConfirmingNew(true);
  };

  const newCanvas = () => {
    setConfirmingNew(false);
    try {
      saveCurrentStudioDocument(createDefaultStudioDocument());
    } catch {
      return;
    }
    setSavedAt(null);
    setStatus('idle');
    current.current += 1;
    setGeneration(current.current);
  };

  return (
    <div className="standalone-studio-page">
      <header className="standalone-studio-page__header">
        <div>
          <small className="studio-eyebrow">Email design workspace</small>
          <h1>Velmora Studio</h1>
          <p>Build, preview, inspect, test and export email designs.</p>
        </div>
        <div className="standalone-studio-page__actions">
          <span className={`standalone-studio-page__status standalone-studio-page__status--${status}`}>{pageStatusLabel(status, savedAt)}</span>
          <button type="button" className="secondary-button compact" onClick={askForNewCanvas}>
            <Plus size={14} aria-hidden="true" /> New canvas
          </button>
        </div>
      </header>
      <StudioErrorBoundary>{(attempt) => <EditorInstance key={`${generation}-${attempt}`} onChange={changed} onSave={(document) => save(document, generation)} />}</StudioErrorBoundary>
      {confirmingNew ? (
        <StudioDialog
          title="Start a new canvas?"
          subtitle="The open design will be replaced by an empty canvas. Save or export it first to keep it."
          closeLabel="Keep the open design"
          onClose={() => setConfirmingNew(false)}
          footer={
            <>
              <button type="button" className="studio-secondary-button" onClick={() => setConfirmingNew(false)}>
                Keep design
              </button>
              <button type="button" className="studio-primary-button" onClick={newCanvas}>
                Discard and start new
              </button>
            </>
          }
        />
      ) : null}
    </div>
  );
}
