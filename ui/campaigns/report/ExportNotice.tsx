import { X } from 'lucide-react';

export interface ExportNoticeValue {
  tone: 'success' | 'error';
  title: string;
  message: string;
}

// The download notice at the top right of the window.
export function ExportNotice({ notice, onDismiss }: { notice: ExportNoticeValue; onDismiss: () => void }) {
  return (
    <div
      className={`delivery-export-toast is-${notice.tone}`}
      role={notice.tone === 'error' ? 'alert' : 'status'}
      aria-live={notice.tone === 'error' ? 'assertive' : 'polite'}
    >
      <div>
        <strong>{notice.title}</strong>
        <p>{notice.message}</p>
      </div>
      <button type="button" className="delivery-export-toast-dismiss" aria-label="Dismiss download message" onClick={onDismiss}>
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  );
}
