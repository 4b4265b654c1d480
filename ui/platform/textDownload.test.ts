import { afterEach, describe, expect, it, vi } from 'vitest';
import { downloadTextFile } from './textDownload';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('downloadTextFile', () => {
  it.each([
    [0, 0],
    [1000, 1000],
  ])('follows a link named after the file and releases its address after %i ms', async (releaseAfterMs, expectedDelay) => {
    vi.useFakeTimers();
    const blobs: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:velmora/1';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const followed: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      followed.push({ href: this.href, download: this.download });
    });

    downloadTextFile({ fileName: 'launch-delivery.csv', mimeType: 'text/csv;charset=utf-8', text: 'a,b' }, releaseAfterMs);

    expect(followed).toEqual([{ href: 'blob:velmora/1', download: 'launch-delivery.csv' }]);
    expect(blobs[0].type).toBe('text/csv;charset=utf-8');
    expect(await blobs[0].text()).toBe('a,b');
    expect(document.querySelector('a')).toBeNull();
    if (expectedDelay > 0) {
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(expectedDelay - 1);
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
    }
    expect(revoke).toHaveBeenCalledWith('blob:velmora/1');
  });
});
