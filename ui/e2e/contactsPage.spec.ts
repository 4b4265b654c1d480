import { expect, test, type Page } from '@playwright/test';
import { installNativeStub } from './nativeStub';

const STORAGE_KEY = 'velmora-contact-storage';

interface SeedContact {
  id: string;
  email: string;
  firstName?: string;
  lastName?: string;
  company?: string;
  city?: string;
  status?: string;
  listIds?: string[];
}

async function seedContacts(page: Page, contacts: SeedContact[], lists: Array<{ id: string; name: string; color?: string }> = []) {
  const at = '2025-03-01T10:00:00.000Z';
  const state = {
    contacts: contacts.map((contact) => ({
      firstName: '', lastName: '', company: '', phone: '', jobTitle: '', country: '', city: '', tags: [], listIds: [], status: 'active',
      source: 'manual', hasReplied: false, createdAt: at, updatedAt: at, ...contact,
    })),
    lists: lists.map((list) => ({ description: '', color: '#3F6486', createdAt: at, updatedAt: at, ...list })),
  };
  await page.addInitScript(
    ([key, value]) => {
      if (window.sessionStorage.getItem('seeded') !== null) return;
      window.sessionStorage.setItem('seeded', '1');
      window.localStorage.setItem(key, value);
    },
    [STORAGE_KEY, JSON.stringify({ state, version: 2 })] as const,
  );
}

async function openContacts(page: Page) {
  await installNativeStub(page);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Contacts', exact: true }).click();
  // The page's code loads on first use; on a busy machine that can take a few seconds.
  await expect(page.getByRole('heading', { level: 2, name: 'Contacts', exact: true })).toBeVisible({ timeout: 15_000 });
}

// The addresses the contact store has saved in the page's database, in store order: the manifest
// under the store's key names the parts, the lists part aside, each other part a chunk of contacts.
// (A whole-state value, as moved over from localStorage, is read as it is.)
async function storedEmails(page: Page): Promise<string[]> {
  return page.evaluate(async (key) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('velmora-persistent-storage');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const entries = await new Promise<Map<string, string>>((resolve, reject) => {
      const store = db.transaction('persisted-state', 'readonly').objectStore('persisted-state');
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onsuccess = () => resolve(new Map(keys.result.map((entry, index) => [String(entry), values.result[index] as string])));
      values.onerror = () => reject(values.error);
    });
    db.close();
    const head = entries.get(key);
    if (head === undefined) return [];
    const parsed = JSON.parse(head);
    if ('state' in parsed) return parsed.state.contacts.map((contact: { email: string }) => contact.email);
    const emails: string[] = [];
    for (const name of parsed.parts as string[]) {
      if (name === `${key}/lists`) continue;
      for (const contact of JSON.parse(entries.get(name) ?? '[]') as Array<{ email: string }>) emails.push(contact.email);
    }
    return emails;
  }, STORAGE_KEY);
}

function csvFile(name: string, text: string) {
  return { name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') };
}

// The drawn rows of contacts (rows out of the table's view are stood in for by empty rows).
const rows = (page: Page) => page.locator('.contacts-table tbody tr:not(.contacts-rows-not-drawn)');

// Whether the row of `email` is drawn inside the visible part of the table's box.
async function inTableView(page: Page, email: string): Promise<boolean> {
  return page.evaluate((label) => {
    const box = document.querySelector('.contacts-table-wrap')!.getBoundingClientRect();
    const row = document.querySelector(`input[aria-label="Select ${label}"]`)?.closest('tr')?.getBoundingClientRect();
    return row !== undefined && row.height > 0 && row.top >= box.top - 1 && row.bottom <= box.bottom + 1;
  }, email);
}

test.describe('Contacts page', () => {
  test('adds, edits and deletes contacts and lists through the forms', async ({ page }) => {
    await openContacts(page);
    await expect(page.getByRole('heading', { name: 'Add your first contact' })).toBeVisible();
    await expect(page.locator('.contact-lists-panel')).toContainText('No contact lists yet');

    await page.getByRole('button', { name: 'New list' }).click();
    const listForm = page.getByRole('dialog', { name: 'Create contact list' });
    await expect(listForm.getByPlaceholder('US Technology Leads')).toBeFocused();
    await listForm.getByPlaceholder('US Technology Leads').fill('  Tech Leads ');
    await listForm.getByRole('button', { name: 'Select color #31765C' }).click();
    await listForm.getByRole('button', { name: 'Create list' }).click();
    await expect(listForm).toBeHidden();

    await page.locator('.contacts-header').getByRole('button', { name: 'Add contact' }).click();
    const form = page.getByRole('dialog', { name: 'Add contact' });
    await form.getByLabel('Email address *').fill('not-an-address');
    await form.getByRole('button', { name: 'Add contact' }).click();
    await expect(form.locator('.form-error')).toHaveText('Enter a valid email address.');
    await form.getByLabel('Email address *').fill('  Ann.Lee@Example.com ');
    await form.getByLabel('First name').fill('Ann');
    await form.getByLabel('City').fill('Pune');
    await form.getByLabel('Tags').fill('vip; warm lead, vip');
    await form.getByRole('button', { name: 'Tech Leads' }).click();
    await form.getByRole('button', { name: 'Add contact' }).click();
    await expect(form).toBeHidden();

    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page).first()).toContainText('Ann');
    await expect(rows(page).first()).toContainText('ann.lee@example.com');
    await expect(rows(page).first().locator('.contact-status-active')).toHaveText('active');
    await expect(rows(page).first().locator('.contact-list-chip')).toHaveText('Tech Leads');
    await expect(page.locator('.contact-summary-grid')).toContainText('Contact lists1Audience segments');

    await page.getByRole('button', { name: 'Edit ann.lee@example.com' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit contact' });
    await expect(edit.getByLabel('Tags')).toHaveValue('vip, warm lead');
    await edit.getByLabel('First name').fill('');
    await edit.getByRole('button', { name: 'Save changes' }).click();
    await expect(rows(page).first()).toContainText('Unnamed contact');

    // Searching for the list's name finds its members.
    await page.getByRole('searchbox', { name: 'Search contacts' }).fill('tech leads');
    await expect(page.locator('.contacts-shown-count')).toHaveText('1 contact shown');
    await page.getByRole('searchbox', { name: 'Search contacts' }).fill('nobody');
    await expect(page.getByRole('heading', { name: 'No contacts match your search' })).toBeVisible();
    await page.getByRole('searchbox', { name: 'Search contacts' }).fill('');

    await page.getByRole('button', { name: 'Delete ann.lee@example.com' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Delete ann.lee@example.com?' });
    await confirm.getByRole('button', { name: 'Delete contact' }).click();
    await expect(page.getByRole('heading', { name: 'Add your first contact' })).toBeVisible();
    expect(await storedEmails(page)).toEqual([]);
  });

  test('filters by audience and status; deleting the shown list returns to all contacts', async ({ page }) => {
    await seedContacts(
      page,
      [
        { id: 'contact-3-c', email: 'cy@example.com', status: 'blocked' },
        { id: 'contact-2-b', email: 'bo@example.com', firstName: 'Bo', status: 'bounced', listIds: ['list-1-a'] },
        { id: 'contact-1-a', email: 'ann@example.com', firstName: 'Ann', listIds: ['list-1-a'] },
      ],
      [{ id: 'list-1-a', name: 'Leads' }],
    );
    await openContacts(page);
    await expect(page.locator('.contact-summary-grid')).toContainText('Total contacts3');
    await expect(page.locator('.contact-summary-grid')).toContainText('Suppressed2');

    await page.getByRole('button', { name: /^Leads/ }).click();
    await expect(page.locator('.contacts-current')).toContainText('Leads');
    await expect(rows(page)).toHaveCount(2);
    await page.getByRole('button', { name: /^Status/ }).click();
    await page.getByRole('menu', { name: 'Filter contacts by status' }).getByRole('menuitemradio', { name: 'Blocked' }).click();
    await expect(page.getByRole('heading', { name: 'No blocked contacts' })).toBeVisible();
    await page.getByRole('button', { name: /^Status/ }).click();
    await page.getByRole('menuitemradio', { name: 'All statuses' }).click();

    await page.getByRole('button', { name: 'Open actions for Leads' }).click();
    await page.getByRole('menuitem', { name: 'Delete list' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Delete “Leads”?' });
    await expect(confirm).toContainText('This list currently contains 2 contacts.');
    await confirm.getByRole('button', { name: 'Delete list' }).click();
    await expect(page.locator('.contacts-current')).toContainText('All contacts');
    await expect(rows(page)).toHaveCount(3);
  });

  test('selects contacts and adds them to a list, changes their status and deletes them', async ({ page }) => {
    await seedContacts(page, [
      { id: 'contact-3-c', email: 'cy@example.com' },
      { id: 'contact-2-b', email: 'bo@example.com' },
      { id: 'contact-1-a', email: 'ann@example.com' },
    ]);
    await openContacts(page);
    await page.getByRole('checkbox', { name: 'Select all visible contacts' }).check();
    await expect(page.getByRole('region', { name: 'Selected contacts' })).toContainText('3 contacts selected');
    await expect(page.getByRole('button', { name: 'Remove from list' })).toHaveCount(0);

    await page.getByRole('button', { name: 'Add to list' }).click();
    const assign = page.getByRole('dialog', { name: 'Add 3 selected contacts to a list' });
    await expect(assign.getByRole('button', { name: 'Add 3 to list' })).toBeDisabled();
    await assign.getByLabel('New list name').fill('Autumn');
    await assign.getByLabel('New list name').press('Enter');
    await expect(assign.getByLabel('Choose contact list')).toHaveValue(/^list-/);
    await expect(assign.getByLabel('New list name')).toHaveValue('');
    const chosen = await assign.getByLabel('Choose contact list').inputValue();
    await assign.getByLabel('New list name').fill(' autumn ');
    await assign.getByRole('button', { name: 'Create and select' }).click();
    await expect(assign.locator('.form-error')).toHaveText('A list with this name already exists.');
    await expect(assign.getByLabel('Choose contact list')).toHaveValue(chosen);
    await assign.getByRole('button', { name: 'Add 3 to list' }).click();
    await expect(page.getByRole('region', { name: 'Selected contacts' })).toContainText('3 contacts selected');
    await expect(page.locator('.contact-list-chip')).toHaveText(['Autumn', 'Autumn', 'Autumn']);

    await page.getByRole('checkbox', { name: 'Select ann@example.com' }).uncheck();
    await page.getByRole('button', { name: 'Change status' }).click();
    await page.getByRole('menu', { name: 'Change selected contacts status' }).getByRole('menuitem', { name: 'Unsubscribed' }).click();
    const status = page.getByRole('alertdialog', { name: 'Change 2 selected contacts to Unsubscribed?' });
    await status.getByRole('button', { name: 'Confirm Unsubscribed' }).click();
    await expect(page.locator('.contact-status-unsubscribed')).toHaveCount(2);
    await expect(page.getByRole('region', { name: 'Selected contacts' })).toHaveCount(0);

    await page.getByRole('checkbox', { name: 'Select bo@example.com' }).check();
    await page.getByRole('checkbox', { name: 'Select cy@example.com' }).check();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    const bulk = page.getByRole('alertdialog', { name: 'Delete 2 selected contacts?' });
    await page.keyboard.press('Escape');
    await expect(bulk).toBeVisible();
    await bulk.getByRole('button', { name: 'Delete selected' }).click();
    await expect(rows(page)).toHaveCount(1);
    expect(await storedEmails(page)).toEqual(['ann@example.com']);
  });

  test('imports a CSV file into a new list and keeps it after a restart', async ({ page }) => {
    await seedContacts(page, [{ id: 'contact-1-a', email: 'ann@example.com', firstName: 'Ann' }]);
    await openContacts(page);
    await page.locator('.contacts-header').getByRole('button', { name: 'Import CSV' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import contacts' });

    await dialog.getByLabel('CSV file').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('email\na@b.io\n') });
    await expect(dialog.locator('.form-error')).toHaveText('Please select a CSV file.');

    await dialog.getByLabel('CSV file').setInputFiles(csvFile('broken.CSV', 'Email;Name\na@b.io;A\n\nb@b.io;"B"x\n'));
    await expect(dialog.locator('.form-error')).toContainText('Velmora could not read this CSV file.');
    await expect(dialog.locator('.form-error')).toContainText('line 4');
    await expect(dialog.getByRole('button', { name: 'Import contacts' })).toBeDisabled();

    const text = '\uFEFFE-Mail;Given Name;Organisation;Tags\n ANN@example.com ;Annie;;\nbo@example.com;Bo;"Acme; Inc";vip|warm\nbo@example.com;Bo again;;\nnot-an-address;X;;\n;Empty;;\n';
    await dialog.getByLabel('CSV file').setInputFiles(csvFile('contacts.CSV', text));
    await expect(dialog.locator('.csv-upload-zone')).toContainText('contacts.CSV');
    await expect(dialog.getByLabel('CSV summary')).toContainText('Rows detected5');
    await expect(dialog.getByLabel('CSV summary')).toContainText('Valid email rows3');
    await expect(dialog.getByLabel('CSV summary')).toContainText('Invalid rows2');

    await dialog.getByLabel('Create a new list').fill('August');
    await dialog.getByRole('button', { name: 'Create and select' }).click();
    await expect(dialog.getByLabel('Contact list')).toHaveValue(/^list-/);
    await dialog.getByRole('button', { name: 'Import contacts' }).click();
    await expect(dialog.getByText('Import complete')).toBeVisible();
    await expect(dialog).toContainText('1 contacts imported');
    await expect(dialog.locator('.contacts-figures')).toContainText('Imported1Duplicates1Invalid2Existing added to list1');
    await dialog.getByRole('button', { name: 'Done' }).click();

    await expect(rows(page)).toHaveCount(2);
    await expect(rows(page).first()).toContainText('Acme; Inc');

    await page.reload();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Contacts', exact: true }).click();
    await expect(rows(page)).toHaveCount(2);
    await expect(page.locator('.contact-lists-panel')).toContainText('August');
    expect(await storedEmails(page)).toEqual(['bo@example.com', 'ann@example.com']);
  });

  test('imports a Windows-1252 file with mixed line ends and says how it was read', async ({ page }) => {
    await seedContacts(page, []);
    await openContacts(page);
    await page.locator('.contacts-header').getByRole('button', { name: 'Import CSV' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import contacts' });
    const text = 'Email,First Name,Company\r\nrene@example.com,René,"Caf\u00e9 \u201cNord\u201d"\nzoe@example.com,Zoë,Acme\r\n';
    const windows1252 = Buffer.from(Array.from(text, (char) => ({ '\u201c': 0x93, '\u201d': 0x94 } as Record<string, number>)[char] ?? char.charCodeAt(0)));
    await dialog.getByLabel('CSV file').setInputFiles({ name: 'excel.csv', mimeType: 'text/csv', buffer: windows1252 });
    await expect(dialog.getByLabel('CSV summary')).toContainText('Rows detected2');
    await expect(dialog.getByLabel('CSV summary')).toContainText('Read as Windows-1252');
    await dialog.getByRole('button', { name: 'Import contacts' }).click();
    await expect(dialog).toContainText('2 contacts imported');
    await dialog.getByRole('button', { name: 'Done' }).click();
    await expect(rows(page)).toHaveCount(2);
    await expect(page.locator('.contacts-table')).toContainText('René');
    await expect(page.locator('.contacts-table')).toContainText('Café “Nord”');

    await page.locator('.contacts-header').getByRole('button', { name: 'Import CSV' }).click();
    await dialog.getByLabel('CSV file').setInputFiles(csvFile('utf8.csv', '\uFEFFEmail\nann@example.com\n'));
    await expect(dialog.getByLabel('CSV summary')).toContainText('Read as UTF-8 with byte-order mark');
  });

  test('pastes addresses, numbering the refused lines', async ({ page }) => {
    await seedContacts(page, [{ id: 'contact-1-a', email: 'ann@example.com' }], [{ id: 'list-1-a', name: 'Leads' }]);
    await openContacts(page);
    await page.locator('.contacts-header').getByRole('button', { name: 'Paste emails' }).click();
    const dialog = page.getByRole('dialog', { name: 'Paste emails' });
    const invalid = Array.from({ length: 10 }, (_, index) => `bad ${index}`);
    await dialog.getByLabel('Email addresses').fill(['new@example.com', 'NEW@example.com', 'a,b@c.d', '', '', 'ann@example.com', ...invalid].join('\n'));
    await expect(dialog.getByLabel('Paste summary')).toContainText('Lines detected14Valid emails2Duplicates1Invalid11');
    const entries = dialog.getByLabel('Invalid entries').locator('li');
    await expect(entries).toHaveCount(9);
    await expect(entries.first()).toHaveText('Line 3: a,b@c.d');
    await expect(entries.nth(1)).toHaveText('Line 7: bad 0');
    await expect(entries.last()).toHaveText('+3 more invalid entries');

    await dialog.getByLabel('Contact list').selectOption({ label: 'Leads' });
    await dialog.getByRole('button', { name: 'Add 2 contacts' }).click();
    await expect(dialog.getByText('Paste complete')).toBeVisible();
    await expect(dialog).toContainText('1 new contacts added');
    await expect(dialog.locator('.contacts-figures')).toContainText('Imported1Existing added to list1Duplicates1Invalid11');
    await dialog.getByRole('button', { name: 'Done' }).click();
    await expect(page.locator('.contact-list-chip')).toHaveText(['Leads', 'Leads']);
  });

  test('an unreadable saved value is kept aside and the frame says so until dismissed', async ({ page }) => {
    await page.addInitScript((key) => {
      if (window.sessionStorage.getItem('seeded') !== null) return;
      window.sessionStorage.setItem('seeded', '1');
      window.localStorage.setItem(key, '{"state": {"contacts": [');
    }, STORAGE_KEY);
    await openContacts(page);
    const notice = page.getByRole('region', { name: 'Storage notices' }).getByRole('status');
    await expect(notice).toContainText('Saved data kept aside');
    await expect(notice).toContainText('Some saved contacts could not be read. Velmora kept the unreadable data under "velmora-contact-storage:kept-aside:');
    await expect(page.getByRole('heading', { name: 'Add your first contact' })).toBeVisible();
    await page.getByRole('button', { name: 'Dismiss: Saved data kept aside' }).click();
    await expect(page.getByRole('region', { name: 'Storage notices' })).toHaveCount(0);
    await page.reload();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Contacts', exact: true }).click();
    await expect(page.getByRole('heading', { name: 'Add your first contact' })).toBeVisible();
    await expect(page.getByRole('region', { name: 'Storage notices' })).toHaveCount(0);
  });

  test('the table keeps its place when a contact is deleted, and starts at the top for a new search', async ({ page }) => {
    await seedContacts(page, Array.from({ length: 120 }, (_, index) => ({ id: `contact-${index}`, email: `person${index}@example.com`, firstName: `Person${index}` })));
    await openContacts(page);
    const box = page.locator('.contacts-table-wrap');
    await box.evaluate((element) => element.scrollTo(0, 2000));
    await expect.poll(() => inTableView(page, 'person40@example.com')).toBe(true);
    await page.getByRole('button', { name: 'Delete person40@example.com' }).click();
    await page.getByRole('alertdialog', { name: 'Delete Person40?' }).getByRole('button', { name: 'Delete contact' }).click();
    await expect(page.getByRole('button', { name: 'Delete person40@example.com' })).toHaveCount(0);
    expect(await box.evaluate((element) => element.scrollTop)).toBeGreaterThan(1900);
    await expect.poll(() => inTableView(page, 'person41@example.com')).toBe(true);

    await page.getByRole('searchbox', { name: 'Search contacts' }).fill('person1');
    await expect(page.locator('.contacts-shown-count')).toHaveText('31 contacts shown');
    expect(await box.evaluate((element) => element.scrollTop)).toBe(0);
    await expect.poll(() => inTableView(page, 'person1@example.com')).toBe(true);
  });

  test('the contact form asks before typed input is thrown away by Cancel, Escape or the backdrop', async ({ page }) => {
    await seedContacts(page, [{ id: 'contact-1-a', email: 'ann@example.com', firstName: 'Ann' }]);
    await openContacts(page);
    const header = page.locator('.contacts-header');

    // Untouched, the form closes at once, whichever way out.
    await header.getByRole('button', { name: 'Add contact' }).click();
    const form = page.getByRole('dialog', { name: 'Add contact' });
    await form.getByRole('button', { name: 'Cancel' }).click();
    await expect(form).toBeHidden();
    await page.getByRole('button', { name: 'Edit ann@example.com' }).click();
    await page.keyboard.press('Escape');
    await expect(page.getByRole('dialog', { name: 'Edit contact' })).toBeHidden();

    await header.getByRole('button', { name: 'Add contact' }).click();
    await form.getByLabel('First name').fill('Bea');
    await form.getByLabel('Email address *').fill('bea@example.com');
    const ask = page.getByRole('alertdialog', { name: 'Discard your changes?' });
    const ways: Array<[string, () => Promise<void>]> = [
      ['Cancel', () => form.getByRole('button', { name: 'Cancel' }).click()],
      ['the close button', () => form.getByRole('button', { name: 'Close contact form' }).click()],
      ['Escape', () => page.keyboard.press('Escape')],
      ['the backdrop', () => page.mouse.click(5, 5)],
    ];
    for (const [way, leave] of ways) {
      await leave();
      await expect(ask, way).toBeVisible();
      await ask.getByRole('button', { name: 'Keep editing' }).click();
      await expect(ask, way).toBeHidden();
      await expect(form.getByLabel('First name'), way).toHaveValue('Bea');
    }
    // Escape on the question keeps editing too, and leaves the form open.
    await form.getByRole('button', { name: 'Cancel' }).click();
    await page.keyboard.press('Escape');
    await expect(ask).toBeHidden();
    await expect(form.getByLabel('Email address *')).toHaveValue('bea@example.com');

    await form.getByRole('button', { name: 'Cancel' }).click();
    await ask.getByRole('button', { name: 'Discard changes' }).click();
    await expect(form).toBeHidden();
    await expect(rows(page)).toHaveCount(1);

    // Editing a stored contact asks the same once a field differs from what is stored.
    await page.getByRole('button', { name: 'Edit ann@example.com' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit contact' });
    await edit.getByLabel('Tags').fill('vip');
    await edit.getByRole('button', { name: 'Cancel' }).click();
    await expect(ask).toBeVisible();
    await ask.getByRole('button', { name: 'Discard changes' }).click();
    await expect(edit).toBeHidden();
    await expect(page.locator('.contacts-table')).not.toContainText('vip');
  });

  function largeCsv(): string {
    const lines = ['Email,First Name,Company,City,Country,Tags'];
    for (let index = 0; index < 50_000; index += 1) lines.push(`person${index}@example.com,Name ${index},"Company ${index % 97}, Ltd",City ${index % 13},India,"lead, batch ${index % 5}"`);
    return lines.join('\n');
  }

  async function importLargeCsv(page: Page) {
    await page.locator('.contacts-header').getByRole('button', { name: 'Import CSV' }).click();
    const dialog = page.getByRole('dialog', { name: 'Import contacts' });
    await dialog.getByLabel('CSV file').setInputFiles(csvFile('large.csv', largeCsv()));
    await expect(dialog.getByLabel('CSV summary')).toContainText('Rows detected50,000', { timeout: 30_000 });
    await dialog.getByRole('button', { name: 'Import contacts' }).click();
    await expect(dialog).toContainText('50,000 contacts imported', { timeout: 30_000 });
    await dialog.getByRole('button', { name: 'Done' }).click();
  }

  test('imports 50,000 rows, shows them a page at a time and draws only the rows in view', async ({ page }) => {
    test.setTimeout(120_000);
    await openContacts(page);
    await importLargeCsv(page);
    await expect(page.locator('.contact-summary-grid')).toContainText('Total contacts50,000');
    await expect(page.locator('.contacts-show-more')).toContainText('Showing 200 of 50,000');
    expect(await rows(page).count()).toBeLessThan(40);
    await expect(page.getByRole('checkbox', { name: 'Select person0@example.com' })).toBeVisible();
    // Scrolled to its end, the table has drawn the 200th row.
    await page.locator('.contacts-table-wrap').evaluate((box) => box.scrollTo(0, box.scrollHeight));
    await expect.poll(() => inTableView(page, 'person199@example.com')).toBe(true);
    await expect(page.getByRole('checkbox', { name: 'Select person0@example.com' })).toHaveCount(0);
    await page.getByRole('button', { name: 'Show more contacts' }).click();
    await expect(page.locator('.contacts-show-more')).toContainText('Showing 400 of 50,000');
    await page.locator('.contacts-table-wrap').evaluate((box) => box.scrollTo(0, box.scrollHeight));
    await expect.poll(() => inTableView(page, 'person399@example.com')).toBe(true);
    expect(await rows(page).count()).toBeLessThan(40);
    await page.getByRole('searchbox', { name: 'Search contacts' }).fill('person49999@');
    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page).first()).toContainText('Company 44, Ltd');
  });

  // 50,000 contacts are about 20 million characters of JSON, four times localStorage's quota: the
  // store keeps them in the database, in chunks.
  test('50,000 imported contacts are still there after a restart', async ({ page }) => {
    test.setTimeout(120_000);
    await openContacts(page);
    await importLargeCsv(page);
    // The import is saved in one transaction; the restart comes once it is done.
    await expect.poll(async () => (await storedEmails(page)).length, { timeout: 30_000 }).toBe(50_000);
    await expect(page.locator('.storage-notice')).toHaveCount(0);
    await page.reload();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Contacts', exact: true }).click();
    await expect(page.locator('.contact-summary-grid')).toContainText('Total contacts50,000', { timeout: 15_000 });
    await page.getByRole('searchbox', { name: 'Search contacts' }).fill('person49999@');
    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page).first()).toContainText('Company 44, Ltd');
    expect((await storedEmails(page))[0]).toBe('person0@example.com');
  });
});

// A last name of 124 characters without a place to break the line, as a careless import can bring in.
const LONG_LAST_NAME = 'Wolfeschlegelsteinhausenbergerdorff'.repeat(4).slice(0, 124);

const WINDOWS = [
  { width: 1280, height: 800 },
  { width: 1000, height: 680 },
];

for (const size of WINDOWS) {
  test.describe(`Contacts table at ${size.width}×${size.height}`, () => {
    test.use({ viewport: size });

    test('fits its box with a long last name, and every row\'s buttons and "Show more contacts" work with the mouse', async ({ page }) => {
      const many: SeedContact[] = Array.from({ length: 450 }, (_, index) => ({
        id: `contact-${index}`, email: `person.with.a.long.address.${index}@example-company.com`, firstName: `Person${index}`, lastName: 'Longname-Doublebarrel',
        company: 'An Example Company With A Long Name', city: 'Thiruvananthapuram', listIds: ['list-1-a'],
      }));
      many[0] = { ...many[0], firstName: 'Ann', lastName: LONG_LAST_NAME };
      await seedContacts(page, many, [{ id: 'list-1-a', name: 'Technology decision-makers in the United States' }]);
      await openContacts(page);
      await expect(page.locator('.contacts-show-more')).toContainText('Showing 200 of 450');

      const sizes = await page.evaluate(() => {
        const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
        // Every element that scrolls sideways, the table's own box aside.
        const scrollsSideways = [document.documentElement, document.body, ...document.querySelectorAll<HTMLElement>('body *')]
          .filter((element) => !element.classList.contains('contacts-table-wrap') && element.scrollWidth > element.clientWidth + 1)
          .filter((element) => element === document.documentElement || element === document.body || ['auto', 'scroll'].includes(getComputedStyle(element).overflowX))
          .map((element) => `${element.tagName.toLowerCase()}.${[...element.classList].join('.')} ${element.scrollWidth} > ${element.clientWidth}`);
        return { table: box('.contacts-table').right, wrap: box('.contacts-table-wrap').right, main: box('.contacts-main').right, scrollsSideways };
      });
      expect(sizes.scrollsSideways).toEqual([]);
      expect(sizes.table).toBeLessThanOrEqual(sizes.wrap + 1);
      expect(sizes.wrap).toBeLessThanOrEqual(sizes.main + 1);

      // The long name stays inside its cell, whole on hover.
      const name = rows(page).first().locator('.contact-identity strong');
      await expect(name).toHaveAttribute('title', `Ann ${LONG_LAST_NAME}`);
      const nameBox = await name.boundingBox();
      const cellBox = await rows(page).first().locator('td').nth(1).boundingBox();
      expect(nameBox!.x + nameBox!.width).toBeLessThanOrEqual(cellBox!.x + cellBox!.width + 1);

      // Each row's Delete is whole inside the table's box without scrolling sideways.
      const wrap = await page.locator('.contacts-table-wrap').boundingBox();
      for (const index of [0, 1]) {
        const remove = page.getByRole('button', { name: `Delete ${many[index].email}` });
        const box = await remove.boundingBox();
        expect(box!.x + box!.width).toBeLessThanOrEqual(wrap!.x + wrap!.width + 1);
      }
      await page.getByRole('button', { name: `Delete ${many[1].email}` }).click();
      await page.getByRole('alertdialog', { name: 'Delete Person1 Longname-Doublebarrel?' }).getByRole('button', { name: 'Cancel' }).click();

      // A mouse click, not the keyboard, loads the next rows; nothing is drawn over the button.
      const more = page.getByRole('button', { name: 'Show more contacts' });
      await more.scrollIntoViewIfNeeded();
      // Nor over the table: the list panel, stacked above it in narrow windows, scrolls away with the page.
      const panel = await page.locator('.contact-lists-panel').boundingBox();
      const table = await page.locator('.contacts-main').boundingBox();
      expect(panel!.y + panel!.height <= table!.y || panel!.x + panel!.width <= table!.x).toBe(true);
      const moreBox = await more.boundingBox();
      const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.textContent ?? '', { x: moreBox!.x + moreBox!.width / 2, y: moreBox!.y + moreBox!.height / 2 });
      expect(hit).toBe('Show more contacts');
      await page.mouse.click(moreBox!.x + moreBox!.width / 2, moreBox!.y + moreBox!.height / 2);
      await expect(page.locator('.contacts-show-more')).toContainText('Showing 400 of 450');
    });
  });
}
