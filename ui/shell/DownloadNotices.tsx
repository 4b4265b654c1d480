import { useEffect } from 'react';
import { useToast } from '../kit';
import { downloadNoticeText, subscribeToDownloads } from './downloadNotices';

// Tells the user, on every page, which file a download became and in which folder it landed.
export function DownloadNotices() {
  const { showToast } = useToast();
  useEffect(
    () =>
      subscribeToDownloads((outcome) => {
        const text = downloadNoticeText(outcome);
        showToast({ ...text, durationMs: 8000 });
      }),
    [showToast],
  );
  return null;
}
