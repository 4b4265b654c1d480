// The import dialogs of the Contacts page over the application's own contact store and its
// database: an import is called complete only once its contacts are stored.
import { afterEach, beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { RETRY_FIRST_MS, useStorageNoticeStore } from '../../platform/storage';
import { deferred, freshStorage } from '../../testing/storage';
import { contactDatabaseBackend, createContactStore, useContactStore } from '../contactStore';
import { contactStorage, createContactStorage } from '../contactStorage';
import { ContactsPage } from './ContactsPage';

type Kind = 'csv' | 'paste';
const COMPLETE: Record<Kind, string> = { csv: 'Import complete', paste: 'Paste complete' };

// One database for the whole file: the application's store keeps what it knows of it between tests,
// so each test imports addresses of its own.
beforeAll(() => freshStorage());
beforeEach(() => {
  useStorageNoticeStore.setState({ notices: [] });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function addresses(prefix: string, count: number): string[] {
  return Array.from({ length: count }, (_, index) => `${prefix}-${index}@example.com`);
}

// The addresses starting with `prefix` that a store loading the database now finds.
async function storedAddresses(prefix: string): Promise<string[]> {
  const store = createContactStore(contactDatabaseBackend(createContactStorage()));
  await store.persist.whenHydrated();
  return store.getState().contacts.map((contact) => contact.email).filter((email) => email.startsWith(prefix)).sort();
}

// Opens the dialog of `kind` from the page's header and imports the addresses through it.
async function importThrough(kind: Kind, emails: string[]): Promise<void> {
  if (kind === 'csv') {
    fireEvent.click(screen.getAllByRole('button', { name: 'Import CSV' })[0]);
    const file = new File([['Email', ...emails].join('\n')], 'people.csv', { type: 'text/csv' });
    fireEvent.change(screen.getByLabelText('CSV file'), { target: { files: [file] } });
    await screen.findByText('Rows detected');
    fireEvent.click(screen.getByRole('button', { name: 'Import contacts' }));
  } else {
    fireEvent.click(screen.getAllByRole('button', { name: 'Paste emails' })[0]);
    fireEvent.change(screen.getByLabelText('Email addresses'), { target: { value: emails.join('\n') } });
    fireEvent.click(screen.getByRole('button', { name: `Add ${emails.length} contacts` }));
  }
}

async function openPage(): Promise<void> {
  render(<ContactsPage />);
  await act(() => useContactStore.persist.whenHydrated());
}

describe('the import dialogs', () => {
  it.each<Kind>(['csv', 'paste'])('%s: the import is called complete only once its contacts are stored', async (kind) => {
    await openPage();
    const gate = deferred<void>();
    onTestFinished(() => gate.resolve());
    const commit = contactStorage.commitParts.bind(contactStorage);
    let writes = 0;
    vi.spyOn(contactStorage, 'commitParts').mockImplementation(async (key, batch) => {
      writes += 1;
      await gate.promise;
      return commit(key, batch);
    });
    const emails = addresses(`held-${kind}`, 3);
    await importThrough(kind, emails);
    await waitFor(() => expect(writes).toBe(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    // The save is under way: nothing is stored yet, and the dialog does not say otherwise.
    expect(screen.queryByText(COMPLETE[kind])).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Saving the imported contacts…');
    expect(await storedAddresses(`held-${kind}`)).toEqual([]);

    gate.resolve();
    await screen.findByText(COMPLETE[kind]);
    expect(await storedAddresses(`held-${kind}`)).toEqual(emails);
  });

  it.each<Kind>(['csv', 'paste'])(
    '%s: a store refused by a full disk shows why instead, then "complete" once a later try stores it',
    async (kind) => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
      await openPage();
      // The database refuses every write while the disk is full, as WebKit's does.
      const disk = { full: true };
      const put = IDBObjectStore.prototype.put;
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        if (disk.full) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return put.apply(this, args);
      });
      const emails = addresses(`full-${kind}`, 3);
      await importThrough(kind, emails);

      const alert = await screen.findByRole('alert');
      expect(alert.textContent).toBe(
        'Velmora could not save this import: there is not enough free space on the disk where Velmora keeps its data. ' +
          'The contacts stay in this window, and Velmora keeps trying to save them; if you quit before they are saved, they are lost.',
      );
      expect(screen.queryByText(COMPLETE[kind])).toBeNull();
      expect(await storedAddresses(`full-${kind}`)).toEqual([]);

      // Space comes back; the store's next try saves the import and the dialog says so.
      disk.full = false;
      await act(() => vi.advanceTimersByTimeAsync(RETRY_FIRST_MS));
      await screen.findByText(COMPLETE[kind]);
      expect(screen.queryByRole('alert')).toBeNull();
      expect(await storedAddresses(`full-${kind}`)).toEqual(emails);
    },
  );
});
