import { AlertTriangle, CheckCircle2, Clock } from 'lucide-react';

// A tick for accepted outcomes, an alert sign for failures, a clock otherwise.
export function OutcomeIcon({ outcome, size = 14 }: { outcome: 'good' | 'bad' | 'waiting'; size?: number }) {
  const Icon = outcome === 'good' ? CheckCircle2 : outcome === 'bad' ? AlertTriangle : Clock;
  return <Icon size={size} aria-hidden="true" />;
}
