import { AlertTriangle, X } from 'lucide-react';
import { useStorageNoticeStore, type StorageNotice, type StorageNoticeKind } from '../platform/storage';
import './storageNotices.css';

const titles: Record<StorageNoticeKind, string> = {
  'kept-aside': 'Saved data kept aside',
  'read-failed': 'Saved data could not be read',
  'write-failed': 'Changes could not be saved',
};

export function storageNoticeTitle(notice: StorageNotice): string {
  return titles[notice.kind];
}

// The frame's strip of storage problems: a saved value that could not be read and was kept
// aside, saved data that cannot be loaded, a save that failed. Each notice stays until the user
// dismisses it or the store reports the problem solved.
export function StorageNotices() {
  const notices = useStorageNoticeStore((state) => state.notices);
  const dismiss = useStorageNoticeStore((state) => state.dismiss);
  if (notices.length === 0) return null;
  return (
    <section className="storage-notices" aria-label="Storage notices">
      {notices.map((notice) => (
        <div key={notice.id} className={`storage-notice storage-notice--${notice.kind}`} role={notice.kind === 'kept-aside' ? 'status' : 'alert'}>
          <AlertTriangle size={17} aria-hidden="true" className="storage-notice-icon" />
          <div className="storage-notice-text">
            <strong>{storageNoticeTitle(notice)}</strong>
            <span>{notice.message}</span>
          </div>
          <button type="button" className="storage-notice-dismiss" aria-label={`Dismiss: ${storageNoticeTitle(notice)}`} onClick={() => dismiss(notice.id)}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      ))}
    </section>
  );
}
