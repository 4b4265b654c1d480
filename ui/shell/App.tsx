import { ToastProvider } from '../kit';
import { AppShell } from './AppShell';
import { MandatoryUpdateGate } from './MandatoryUpdateGate';

// The interface root, outermost first: toasts, the mandatory-update gate, the frame.
export function App() {
  return (
    <ToastProvider>
      <MandatoryUpdateGate>
        <AppShell />
      </MandatoryUpdateGate>
    </ToastProvider>
  );
}
