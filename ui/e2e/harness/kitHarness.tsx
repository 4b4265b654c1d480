// A page that puts the kit's controls on screen for the browser tests.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { Mail, Trash2 } from 'lucide-react';
import '../../kit/styles.css';
import { AppButton, EmptyState, ModalBackdrop, SearchField, ToastProvider, useToast } from '../../kit';

function DeleteDialog({ onClose }: { onClose: () => void }) {
  return (
    <ModalBackdrop onClose={onClose}>
      <div className="delete-confirmation-modal ui-dialog" role="dialog" aria-modal="true" aria-labelledby="delete-title">
        <div className="delete-confirmation-header ui-dialog-header">
          <div className="delete-warning-icon">
            <Trash2 size={22} aria-hidden="true" />
          </div>
          <button type="button" className="modal-close-button" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="delete-confirmation-content">
          <small>Delete campaign</small>
          <h2 id="delete-title">Delete this campaign?</h2>
          <p>This cannot be undone.</p>
        </div>
        <div className="delete-confirmation-actions">
          <AppButton variant="secondary" onClick={onClose}>
            Cancel
          </AppButton>
          <AppButton variant="danger" onClick={onClose}>
            Delete
          </AppButton>
        </div>
      </div>
    </ModalBackdrop>
  );
}

function Harness() {
  const { showToast } = useToast();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [dark, setDark] = useState(false);

  const toggleTheme = () => {
    const next = !dark;
    setDark(next);
    document.documentElement.setAttribute('data-theme', next ? 'dark' : 'light');
  };

  return (
    <main style={{ padding: 24, display: 'grid', alignContent: 'start', gap: 16, overflow: 'auto', height: '100%' }}>
      <div style={{ display: 'flex', gap: 10, flexWrap: 'wrap' }}>
        <AppButton onClick={() => setDialogOpen(true)}>Open dialog</AppButton>
        <AppButton variant="secondary" onClick={() => showToast({ tone: 'success', title: 'Saved', message: 'All good.' })}>
          Show toast
        </AppButton>
        <AppButton variant="ghost" onClick={() => showToast({ title: 'Quick', durationMs: 0 })}>
          Show quick toast
        </AppButton>
        <AppButton variant="text" onClick={toggleTheme}>
          Toggle theme
        </AppButton>
        <AppButton loading leftIcon={<Mail size={16} />}>
          Sending
        </AppButton>
      </div>
      <SearchField value={query} onChange={(event) => setQuery(event.target.value)} onClear={() => setQuery('')} aria-label="Search harness" />
      <EmptyState icon={<Mail size={30} />} title="No campaigns yet" description="Create a campaign to see it here." />
      {dialogOpen ? <DeleteDialog onClose={() => setDialogOpen(false)} /> : null}
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastProvider>
      <Harness />
    </ToastProvider>
  </StrictMode>,
);
