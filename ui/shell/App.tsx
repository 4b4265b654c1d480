import { ToastProvider } from '../kit';
import { AppShell } from './AppShell';
import { DownloadNotices } from './DownloadNotices';
import { MandatoryUpdateGate } from './MandatoryUpdateGate';

// The interface root, outermost first: toasts (with the shell's download notices), the
// mandatory-update gate, the frame.
export function App() {
  return (
    <ToastProvider>
      <DownloadNotices />
      <MandatoryUpdateGate>
        <AppShell />
      </MandatoryUpdateGate>
    </ToastProvider>
  );
}
