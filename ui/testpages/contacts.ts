// Test page: the application's own contact store in the real web view, on its real key.
//   importCsv(n): reads a CSV text of n contacts as the import dialog does, imports it into a new
//     list through the Contacts page's own import and waits until it is stored; the times in ms of
//     the reading, the import and the save;
//   importCsvAndQuit(n): the same import, then asks the application to quit at once, without
//     waiting for the save (the shell lets the page finish saving before it ends);
//   readContacts(): once the stored contacts are loaded: how many, the first and last address,
//     the lists, the load state and time, and any storage notice;
//   timeSave(n, chunkSize): the save of n new contacts by a store of their own (its own key,
//     removed afterwards) with the given chunk size: the time to write the chunks' JSON, the
//     whole save, the save of one status change, and the load of a second store from what was saved.

import { createListNamed, readContactCsv } from '../contacts/import';
import { createImportList, importRows } from '../contacts/page/contactImports';
import { contactDatabaseBackend, createContactStorage, createContactStore, useContactStore, type ContactStoreState } from '../contacts';
import { exitApplication } from '../platform/shell';
import { useStorageNoticeStore } from '../platform/storage';

const pageStarted = performance.now();

function csvOfContacts(count: number): string {
  const lines = ['Email,First Name,Last Name,Company,Job Title,City,Country,Tags'];
  for (let index = 0; index < count; index += 1) {
    lines.push(`person${index}@example.com,Name${index},Family ${index % 311},"Company ${index % 97}, Ltd",Engineer,City ${index % 13},India,"lead, batch ${index % 5}"`);
  }
  return lines.join('\n');
}

function contactSummary(state: Pick<ContactStoreState, 'contacts' | 'lists'>) {
  const { contacts, lists } = state;
  return {
    count: contacts.length,
    distinctAddresses: new Set(contacts.map((contact) => contact.email)).size,
    first: contacts[0] ?? null,
    last: contacts[contacts.length - 1] ?? null,
    inList: lists.length > 0 ? contacts.filter((contact) => contact.listIds.includes(lists[0].id)).length : 0,
    lists: lists.map((list) => list.name),
  };
}

export interface ContactsTestApi {
  importCsv(count: number): Promise<{ imported: number; readMs: number; importMs: number; saveMs: number; totalMs: number }>;
  importCsvAndQuit(count: number): Promise<number>;
  readContacts(): Promise<ReturnType<typeof contactSummary> & { loadState: string; loadMs: number; notices: string[] }>;
  timeSave(count: number, chunkSize: number): Promise<{ stringifyMs: number; saveMs: number; oneChangeMs: number; loadMs: number; loaded: number }>;
}

const api: ContactsTestApi = {
  async importCsv(count) {
    await useContactStore.persist.whenHydrated();
    const text = csvOfContacts(count);
    const started = performance.now();
    const outcome = await readContactCsv(text);
    if (!outcome.ok) throw new Error(outcome.error);
    const read = performance.now();
    const list = await createListNamed('Large import', createImportList);
    if (!list.ok) throw new Error(list.error);
    const { result, stored } = importRows('csv')(outcome.rows, list.list.id);
    const imported = performance.now();
    await stored;
    const saved = performance.now();
    return { imported: result.imported, readMs: read - started, importMs: imported - read, saveMs: saved - imported, totalMs: saved - started };
  },
  async importCsvAndQuit(count) {
    await useContactStore.persist.whenHydrated();
    const outcome = await readContactCsv(csvOfContacts(count));
    if (!outcome.ok) throw new Error(outcome.error);
    const { result } = importRows('csv')(outcome.rows, null);
    // Not awaited: the application is gone before an answer could come back.
    void exitApplication(0).catch(() => undefined);
    return result.imported;
  },
  async readContacts() {
    await useContactStore.persist.whenHydrated();
    const loadMs = performance.now() - pageStarted;
    return {
      ...contactSummary(useContactStore.getState()),
      loadState: useContactStore.persist.loadState(),
      loadMs,
      notices: useStorageNoticeStore.getState().notices.map((notice) => notice.message),
    };
  },
  async timeSave(count, chunkSize) {
    const key = `velmora-contact-timing-${Date.now()}`;
    const storage = createContactStorage(key);
    try {
      const outcome = await readContactCsv(csvOfContacts(count));
      if (!outcome.ok) throw new Error(outcome.error);
      const store = createContactStore(contactDatabaseBackend(storage, chunkSize));
      await store.persist.whenHydrated();
      const result = store.getState().importContacts(outcome.rows, null, 'csv');
      if (result.imported !== count) throw new Error(`The import was not whole: ${JSON.stringify(result)} of ${outcome.rows.length} rows, ${store.getState().contacts.length} contacts, ${store.persist.loadState()}.`);
      const contacts = store.getState().contacts;
      let started = performance.now();
      for (let start = 0; start < contacts.length; start += chunkSize) JSON.stringify(contacts.slice(start, start + chunkSize));
      const stringifyMs = performance.now() - started;
      started = performance.now();
      store.getState().createList({ name: 'Timing', description: '', color: '' });
      await store.persist.flush();
      const saveMs = performance.now() - started;
      const middle = store.getState().contacts[Math.floor(count / 2)];
      started = performance.now();
      store.getState().updateContactStatus(middle.id, 'unsubscribed');
      await store.persist.flush();
      const oneChangeMs = performance.now() - started;
      started = performance.now();
      const second = createContactStore(contactDatabaseBackend(storage, chunkSize));
      await second.persist.whenHydrated();
      return { stringifyMs, saveMs, oneChangeMs, loadMs: performance.now() - started, loaded: second.getState().contacts.length };
    } finally {
      await storage.removeItem(key);
    }
  },
};

(window as unknown as { velmoraTest: ContactsTestApi }).velmoraTest = api;
document.body.dataset.ready = 'true';
