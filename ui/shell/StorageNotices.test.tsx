import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useStorageNoticeStore, type StorageNoticeKind } from '../platform/storage';
import { freshStorage } from '../testing/storage';
import { contactDatabaseBackend, createContactStore, createContactStorage, useContactStore } from '../contacts';
import { StorageNotices } from './StorageNotices';

beforeEach(() => {
  freshStorage();
  useStorageNoticeStore.setState({ notices: [] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('storage notices in the frame', () => {
  it('shows nothing while there is no notice', () => {
    const { container } = render(<StorageNotices />);
    expect(container.innerHTML).toBe('');
  });

  it.each<[StorageNoticeKind, string, string]>([
    ['kept-aside', 'Saved data kept aside', 'status'],
    ['read-failed', 'Saved data could not be read', 'alert'],
    ['write-failed', 'Changes could not be saved', 'alert'],
  ])('a %s notice shows its title and message and can be dismissed', (kind, title, role) => {
    render(<StorageNotices />);
    act(() => useStorageNoticeStore.getState().report({ storeKey: 'velmora-test', kind, message: 'What happened.', detail: 'detail' }));
    const notice = screen.getByRole(role);
    expect(notice.classList.contains(`storage-notice--${kind}`)).toBe(true);
    expect(notice.textContent).toBe(`${title}What happened.`);
    fireEvent.click(screen.getByRole('button', { name: `Dismiss: ${title}` }));
    expect(screen.queryByRole(role)).toBeNull();
    expect(useStorageNoticeStore.getState().notices).toEqual([]);
  });

  it('tells the user when saved contacts could not be read and were kept aside', async () => {
    // The application's own contact store starts loading when its module is imported; once it has,
    // the store made here is the only one to find the unreadable value and set it aside.
    await useContactStore.persist.whenHydrated();
    window.localStorage.setItem('velmora-contact-storage', 'not JSON at all');
    render(<StorageNotices />);
    const store = createContactStore(contactDatabaseBackend(createContactStorage()));
    await act(() => store.persist.whenHydrated());
    const notice = await screen.findByRole('status');
    expect(notice.textContent).toContain('Saved data kept aside');
    expect(notice.textContent).toMatch(/Some saved contacts could not be read\. Velmora kept the unreadable data under "velmora-contact-storage:kept-aside:/);
  });

  it('shows a failed save until a later save succeeds', async () => {
    const storage = createContactStorage();
    const commit = storage.commitParts;
    let failing = true;
    storage.commitParts = (key, batch) => (failing ? Promise.reject(new Error('The disk is full.')) : commit(key, batch));
    render(<StorageNotices />);
    const store = createContactStore(contactDatabaseBackend(storage));
    await act(() => store.persist.whenHydrated());
    await act(async () => {
      store.getState().createList({ name: 'Leads', description: '', color: '' });
      await store.persist.flush().catch(() => undefined);
    });
    expect(screen.getByRole('alert').textContent).toContain('Changes could not be savedVelmora could not save your contacts: The disk is full.');
    failing = false;
    await act(async () => {
      store.getState().createList({ name: 'Partners', description: '', color: '' });
      await store.persist.flush();
    });
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});
