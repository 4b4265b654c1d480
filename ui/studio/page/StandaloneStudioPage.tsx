import { useCallback, useState } from 'react';
import { Plus } from 'lucide-react';
import { createDefaultStudioDocument } from '../model/blocks';
import type { StudioDocument } from '../model/types';
import { readCurrentStudioDocument, saveCurrentStudioDocument, StudioErrorBoundary } from '../persistence';
import { pageStatusLabel, type StudioPageStatus } from './pageLogic';
import { StudioEditor } from './StudioEditor';
import './studio.css';

// One editor instance: the document is read from storage when the instance is created.
function EditorInstance({ onChange, onSave }: { onChange: () => void; onSave: (document: StudioDocument) => void }) {
  const [initial] = useState<StudioDocument>(() => readCurrentStudioDocument());
  return <StudioEditor key={initial.id} initialDocument={initial} onChange={onChange} onSave={onSave} />;
}

// The "AI Studio" page: a standalone e-mail design workspace around one stored document.
export function StandaloneStudioPage() {
  const [generation, setGeneration] = useState(0);
  const [savedAt, setSavedAt] = useState<string | null>(null);
  const [status, setStatus] = useState<StudioPageStatus>('idle');

  const save = useCallback((document: StudioDocument) => {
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

  const newCanvas = () => {
    try {
      saveCurrentStudioDocument(createDefaultStudioDocument());
    } catch {
      return;
    }
    setSavedAt(null);
    setStatus('idle');
    setGeneration((value) => value + 1);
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
          <button type="button" className="secondary-button compact" onClick={newCanvas}>
            <Plus size={14} aria-hidden="true" /> New canvas
          </button>
        </div>
      </header>
      <StudioErrorBoundary>{(attempt) => <EditorInstance key={`${generation}-${attempt}`} onChange={changed} onSave={save} />}</StudioErrorBoundary>
    </div>
  );
}
