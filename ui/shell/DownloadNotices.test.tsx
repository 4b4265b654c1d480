import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { ToastProvider } from '../kit';
import { DownloadNotices } from './DownloadNotices';
import { readDownloadOutcome } from './downloadNotices';
import { shellEventName } from './updaterBridge';

afterEach(cleanup);

function shellEvent(detail: unknown) {
  act(() => {
    window.dispatchEvent(new CustomEvent(shellEventName, { detail }));
  });
}

describe('download notices', () => {
  it('names the saved file and its folder, and a failed download with its reason', () => {
    render(
      <ToastProvider>
        <DownloadNotices />
      </ToastProvider>,
    );
    shellEvent({ channel: 'downloads', type: 'finished', fileName: 'report (1).csv', folder: '/home/ann/Downloads', path: '/home/ann/Downloads/report (1).csv' });
    expect(screen.getByText('Saved report (1).csv')).toBeTruthy();
    expect(screen.getByText('In /home/ann/Downloads')).toBeTruthy();
    shellEvent({ channel: 'downloads', type: 'failed', fileName: 'studio.html', folder: '/home/ann/Downloads', message: 'No space left on device' });
    expect(screen.getByText('Could not save studio.html')).toBeTruthy();
    expect(screen.getByText('The download to /home/ann/Downloads failed: No space left on device')).toBeTruthy();
  });

  it.each([
    [{ channel: 'updater', type: 'finished', fileName: 'a', folder: 'b' }],
    [{ channel: 'downloads', type: 'started', fileName: 'a', folder: 'b' }],
    [{ channel: 'downloads', type: 'finished', fileName: 3, folder: 'b' }],
    [null],
    ['downloads'],
  ])('ignores what is not a download outcome: %j', (detail) => {
    expect(readDownloadOutcome(detail)).toBeNull();
  });
});
