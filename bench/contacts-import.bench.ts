// Time to import a CSV file of 50,000 contacts: reading the text in slices (with the returns to
// the page between slices), mapping the headings, and the contact store's import with its save
// into the database (the contacts in chunks of 500, one transaction). Under Node the database is
// the in-memory IndexedDB of the test set-up, so the figure holds the work of the interface layer
// and not the web view's storage; tests/e2e/test_contacts.py prints the same import timed in the
// real web view.
//   cd ui && npx vitest bench --run --root .. --config ui/vite.config.ts bench/contacts-import
import { bench, describe } from 'vitest';
import { contactDatabaseBackend, createContactStorage, createContactStore } from '../ui/contacts';
import { readContactCsv } from '../ui/contacts/import';
import { freshStorage } from '../ui/testing/storage';

const ROWS = 50_000;

function csvText(): string {
  const lines = ['Email,First Name,Last Name,Company,Job Title,City,Country,Tags'];
  for (let index = 0; index < ROWS; index += 1) {
    lines.push(`person${index}@example.com,Name${index},Family ${index % 311},"Company ${index % 97}, Ltd",Engineer,City ${index % 13},India,"lead, batch ${index % 5}"`);
  }
  return lines.join('\n');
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
    'read the CSV text, import it into an empty store and save it',
    async () => {
      freshStorage();
      const store = createContactStore(contactDatabaseBackend(createContactStorage()));
      await store.persist.whenHydrated();
      const outcome = await readContactCsv(text);
      if (!outcome.ok) throw new Error(outcome.error);
      const result = store.getState().importContacts(outcome.rows, null, 'csv');
      // Rejects when the save failed.
      await store.persist.flush();
      if (result.imported !== ROWS) throw new Error('the import was not whole');
    },
    { time: 5000 },
  );
});
