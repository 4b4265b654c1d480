// Time to import a CSV file of 50,000 contacts: reading the text in slices (with the returns to
// the page between slices), mapping the headings, and the contact store's import with its write
// of the whole state. The store writes to an in-memory key-value storage without a size limit,
// so the figure holds the work of the interface layer and not the web view's storage.
//   cd ui && npx vitest bench --run --root .. --config ui/vite.config.ts bench/contacts-import
import { bench, describe } from 'vitest';
import { createContactStore } from '../ui/campaigns/contacts/contactStore';
import { readContactCsv } from '../ui/campaigns/contacts/import';
import { createKeyValueStorage } from '../ui/platform/storage';

const ROWS = 50_000;

function csvText(): string {
  const lines = ['Email,First Name,Last Name,Company,Job Title,City,Country,Tags'];
  for (let index = 0; index < ROWS; index += 1) {
    lines.push(`person${index}@example.com,Name${index},Family ${index % 311},"Company ${index % 97}, Ltd",Engineer,City ${index % 13},India,"lead, batch ${index % 5}"`);
  }
  return lines.join('\n');
}

function memoryStorage(): Storage {
  const entries = new Map<string, string>();
  return {
    get length() {
      return entries.size;
    },
    clear: () => entries.clear(),
    getItem: (key) => entries.get(key) ?? null,
    key: (index) => [...entries.keys()][index] ?? null,
    removeItem: (key) => void entries.delete(key),
    setItem: (key, value) => void entries.set(key, value),
  };
}

const text = csvText();

describe(`CSV import of ${ROWS.toLocaleString('en')} rows`, () => {
  bench(
    'read the CSV text',
    async () => {
      const outcome = await readContactCsv(text);
      if (!outcome.ok || outcome.rows.length !== ROWS) throw new Error('the CSV text was not read whole');
    },
    { time: 3000 },
  );

  bench(
    'read the CSV text and import it into an empty store',
    async () => {
      const storage = memoryStorage();
      const store = createContactStore({ kind: 'key-value', storage: createKeyValueStorage(() => storage) });
      await store.persist.whenHydrated();
      const outcome = await readContactCsv(text);
      if (!outcome.ok) throw new Error(outcome.error);
      const result = store.getState().importContacts(outcome.rows, null, 'csv');
      await store.persist.flush();
      if (result.imported !== ROWS || (storage.getItem('velmora-contact-storage') ?? '').length < ROWS * 100) throw new Error('the import was not stored whole');
    },
    { time: 5000 },
  );
});
