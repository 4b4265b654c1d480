import type { ReactNode } from 'react';
import { AlertTriangle, CheckCircle2 } from 'lucide-react';

// The end of an import in its dialog: stored, or not stored yet with the reason. `children` are
// the import's figures (and, once stored, what it did).
export function ImportOutcome({ saved, heading, reason, children }: { saved: boolean; heading: string; reason?: string; children: ReactNode }) {
  return (
    <div className={saved ? 'contacts-import-result' : 'contacts-import-result contacts-import-result--not-saved'}>
      {saved ? <CheckCircle2 size={30} aria-hidden="true" /> : <AlertTriangle size={30} aria-hidden="true" />}
      <h3>{heading}</h3>
      {saved ? null : (
        <p className="form-error" role="alert">
          {reason}
        </p>
      )}
      {children}
    </div>
  );
}
