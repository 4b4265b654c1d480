// The dialogs of the sender and template pages at the window sizes the application must work at:
// nothing drawn over anything else, nothing cut off, and a result shown where the user looks.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { installAccountsStub, releaseHeld, seedSenders, sender } from './accountsStub';
import { layoutProblems } from './layoutChecks';
import { installStubWithPicker, openTemplatesPage, seedSettings } from './templatesHelpers';

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1100, height: 760 },
  { width: 1000, height: 680 },
];

const accepted = { value: { success: true, message: 'Email accepted by the SMTP server.', serverResponse: '250 2.0.0 Ok' } };

async function openTemplateEditor(page: Page): Promise<Locator> {
  await seedSettings(page, { profile: { companyName: 'Acme Trading' }, compliance: { legalBusinessName: 'Acme Trading Ltd', postalAddress: '9 Dock Road\nHarbour Town' } });
  await installStubWithPicker(page);
  await openTemplatesPage(page);
  await page.locator('.templates-header').getByRole('button', { name: 'Create template' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create email template' });
  await expect(dialog.getByRole('heading', { name: 'Email preview' })).toBeVisible();
  return dialog;
}

async function openAccounts(page: Page, script: Parameters<typeof installAccountsStub>[1] = {}): Promise<void> {
  await installAccountsStub(page, script);
  await page.goto('/');
  await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button', { name: 'Sender Accounts' }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Sender Accounts' })).toBeVisible();
}

// Scrolls every scrolling box of the dialog from top to bottom, checking the layout at each step.
async function problemsWhileScrolling(page: Page, dialog: Locator): Promise<string[]> {
  const problems = new Set(await layoutProblems(page));
  const scrollers = await dialog.evaluate((root) => {
    const found: number[] = [];
    root.querySelectorAll<HTMLElement>('*').forEach((element, index) => {
      const overflowY = getComputedStyle(element).overflowY;
      if ((overflowY === 'auto' || overflowY === 'scroll') && element.scrollHeight > element.clientHeight + 1) found.push(index);
    });
    return found;
  });
  for (const index of scrollers) {
    for (const fraction of [0.5, 1]) {
      await dialog.evaluate(
        (root, [at, part]) => {
          const element = root.querySelectorAll<HTMLElement>('*')[at];
          element.scrollTop = (element.scrollHeight - element.clientHeight) * part;
        },
        [index, fraction] as const,
      );
      for (const line of await layoutProblems(page, { messagesInSight: false })) problems.add(line);
    }
  }
  return [...problems];
}

for (const size of SIZES) {
  test.describe(`${size.width}×${size.height}`, () => {
    test.use({ viewport: size });

    test('the template editor: the preview is never drawn over the form, in either format', async ({ page }) => {
      const dialog = await openTemplateEditor(page);
      expect(await problemsWhileScrolling(page, dialog)).toEqual([]);

      // The preview and the form share no pixel, whichever way the window places them.
      const form = await dialog.locator('.template-form-editor').evaluate((element) => {
        const box = element.getBoundingClientRect();
        return { left: box.left, top: box.top, right: box.left + Math.max(box.width, element.scrollWidth), bottom: box.top + Math.max(box.height, element.scrollHeight) };
      });
      const preview = await dialog.getByRole('complementary', { name: 'Email preview' }).boundingBox();
      const apart = preview !== null && (preview.y >= form.bottom - 1 || preview.x >= form.right - 1);
      expect(apart, `preview ${JSON.stringify(preview)} against the form ${JSON.stringify(form)}`).toBe(true);

      // The postal address field can be reached and clicked, not covered by the preview.
      const address = dialog.getByLabel('Physical postal address *', { exact: true });
      await address.scrollIntoViewIfNeeded();
      await address.click();
      await expect(address).toBeFocused();

      await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
      await dialog.getByRole('button', { name: 'Show preview' }).click();
      expect(await problemsWhileScrolling(page, dialog)).toEqual([]);
    });

    test('the sender account form lays out whole', async ({ page }) => {
      await openAccounts(page);
      await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
      await page.getByRole('region', { name: 'SMTP' }).getByRole('button', { name: 'Continue' }).click();
      const form = page.getByRole('dialog', { name: 'Add sender account' });
      await expect(form.getByLabel('Account name *')).toBeFocused();
      expect(await problemsWhileScrolling(page, form)).toEqual([]);
    });

    test('the send-test dialog shows its result where the user is looking, and lays out whole', async ({ page }) => {
      await seedSenders(page, [sender({ name: 'Sales team with a rather long display name', email: 'sales.department.north-west-region@example-company.com' })]);
      await openAccounts(page, { send_saved_smtp_test_email: [{ hold: true }, accepted] });
      await page.getByRole('button', { name: 'Send test' }).click();
      const dialog = page.getByRole('dialog', { name: 'Send test email' });
      await expect(dialog.getByLabel('Recipient email *')).toBeFocused();
      // The announcement region is there before anything is announced in it.
      const status = dialog.getByRole('status');
      await expect(status).toHaveCount(1);

      await dialog.getByRole('button', { name: 'Send test email' }).click();
      await expect(status).toHaveText('Sending through SMTP…');
      await expect(status).toBeInViewport({ ratio: 1 });
      await releaseHeld(page, 'send_saved_smtp_test_email', accepted);
      await expect(status).toHaveText('Email accepted by the SMTP server.');
      await expect(status).toBeInViewport({ ratio: 1 });
      await expect(dialog.getByRole('button', { name: 'Send test email' })).toBeInViewport({ ratio: 1 });
      // ... and inside the dialog's own visible area, not only the window's.
      const shownInBody = await status.evaluate((element) => {
        const body = element.closest('.account-form-body');
        if (!body) return false;
        const box = element.getBoundingClientRect();
        const area = body.getBoundingClientRect();
        return box.top >= area.top - 1 && box.bottom <= area.bottom + 1;
      });
      expect(shownInBody).toBe(true);

      expect(await layoutProblems(page)).toEqual([]);

      // A refusal is shown the same way, after the user scrolled up to mend the address.
      await dialog.locator('.account-form-body').evaluate((body) => {
        body.scrollTop = 0;
      });
      await dialog.getByLabel('Recipient email *').fill('not an address');
      await dialog.getByRole('button', { name: 'Send test email' }).click();
      await expect(status).toHaveText('Enter a valid recipient email address.');
      await expect(status).toBeInViewport({ ratio: 1 });
      expect(await layoutProblems(page)).toEqual([]);
      expect(await problemsWhileScrolling(page, dialog)).toEqual([]);
    });
  });
}
