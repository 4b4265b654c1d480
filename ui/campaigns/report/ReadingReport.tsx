import { LoaderCircle } from 'lucide-react';

// Stands in for a stored report while its records are read on demand (a large one takes seconds).
export function ReadingReport() {
  return (
    <div className="delivery-report-empty" role="status">
      <LoaderCircle size={22} className="app-button-spinner" aria-hidden="true" />
      <h3>Reading the delivery report…</h3>
    </div>
  );
}
