import { AlertTriangle, CheckCircle2, Info, X } from 'lucide-react';
import { useStudioNotificationStore } from './notificationStore';

// The studio's notifications, newest last, in a polite live region.
export function StudioNotificationStack() {
  const notifications = useStudioNotificationStore((state) => state.notifications);
  const dismiss = useStudioNotificationStore((state) => state.dismiss);
  return (
    <div className="studio-notification-stack" aria-live="polite">
      {notifications.map((entry) => (
        <div key={entry.id} className={`studio-notification studio-notification--${entry.tone}`} role={entry.tone === 'error' ? 'alert' : 'status'}>
          {entry.tone === 'success' ? <CheckCircle2 size={16} aria-hidden /> : entry.tone === 'error' ? <AlertTriangle size={16} aria-hidden /> : <Info size={16} aria-hidden />}
          <div className="studio-notification__body">
            <strong>{entry.title}</strong>
            {entry.message ? <p>{entry.message}</p> : null}
          </div>
          <button type="button" className="studio-notification__close" aria-label="Dismiss notification" title="Dismiss notification" onClick={() => dismiss(entry.id)}>
            <X size={14} aria-hidden />
          </button>
        </div>
      ))}
    </div>
  );
}
