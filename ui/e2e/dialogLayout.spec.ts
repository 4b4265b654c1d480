// The dialogs of the sender and template pages at the window sizes the application must work at:
// nothing drawn over anything else, nothing cut off, and a result shown where the user looks.
import { expect, test, type Locator, type Page } from '@playwright/test';
import { installAccountsStub, oauthSender, releaseHeld, seedSenders, sender } from './accountsStub';
import { layoutProblems } from './layoutChecks';
import { installStubWithPicker, openTemplatesPage, seedSettings, seedTemplates, template } from './templatesHelpers';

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

// The template editor at one window size: its preview and its form share no pixel.
async function editorKeepsPreviewApart(page: Page): Promise<void> {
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
}

// Every size from the smallest window up, on both sides of the width at which the preview moves
// below the form.
for (const size of [...SIZES, { width: 1101, height: 680 }, { width: 1440, height: 900 }]) {
  test(`the template editor at ${size.width}×${size.height}: the preview is never drawn over the form, in either format`, async ({ page }) => {
    await page.setViewportSize(size);
    await editorKeepsPreviewApart(page);
  });
}

for (const size of SIZES) {
  test.describe(`${size.width}×${size.height}`, () => {
    test.use({ viewport: size });

    test('the sender account form lays out whole', async ({ page }) => {
      await openAccounts(page);
      await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
      await page.getByRole('region', { name: 'SMTP' }).getByRole('button', { name: 'Continue' }).click();
      const form = page.getByRole('dialog', { name: 'Add sender account' });
      await expect(form.getByLabel('Account name *')).toBeFocused();
      expect(await problemsWhileScrolling(page, form)).toEqual([]);

      // A refused save, asked for from the footer while the top of the form is in view, is shown
      // where the user is looking.
      await form.locator('.account-form-body').evaluate((body) => {
        body.scrollTop = 0;
      });
      await form.getByLabel('Account name *').fill('Sales');
      await form.getByLabel('Sender email *').fill('sales@example.com');
      await form.getByLabel('Password / app password').fill('secret');
      await form.getByRole('button', { name: 'Add sender account' }).click();
      const refusal = form.getByRole('alert');
      await expect(refusal).toHaveText('Test and verify the SMTP connection before saving this sender account.');
      await expect(refusal).toBeInViewport({ ratio: 1 });
      expect(await layoutProblems(page)).toEqual([]);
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

// Values far longer than the ones the screens were drawn for.
const LONG_NAME = 'Northwestern Regional Customer Success and Partner Onboarding Desk';
const LONG_ADDRESS = 'customer.success.partner.onboarding.northwest@subsidiary.example-company-international.com';
const LONG_WORD = 'Supercalifragilisticexpialidocious-Transcontinental-Telecommunications-Incorporated';

for (const size of SIZES.filter((entry) => entry.width !== 1100)) {
  test.describe(`${size.width}×${size.height} with long values`, () => {
    test.use({ viewport: size });

    test('the Sender Accounts page and its dialogs keep long names and addresses inside their boxes', async ({ page }) => {
      await seedSenders(page, [
        sender({
          id: 'long',
          name: LONG_NAME,
          email: LONG_ADDRESS,
          smtpHost: 'smtp.subsidiary.example-company-international.com',
          signature: `Best regards,\n${LONG_NAME}`,
          totalDeliveryAttempts: 1234567,
          acceptedDeliveries: 1234000,
          failedDeliveryAttempts: 567,
          consecutiveFailures: 12,
          lastFailureReason: `451 4.7.1 ${LONG_WORD} temporarily deferred by the receiving server's policy`,
        }),
        oauthSender('outlook', { id: 'office', name: LONG_WORD, email: `office.${LONG_ADDRESS}` }),
      ]);
      await openAccounts(page, { has_smtp_credential: { value: { success: true, message: '', credentialExists: true } }, delete_smtp_credential: { error: `Could not delete the SMTP password from secure storage: ${LONG_WORD}` } });
      const problems = (await layoutProblems(page)).map((line) => `page: ${line}`);

      await page.locator('.accounts-header').getByRole('button', { name: 'Add sender account' }).click();
      const chooser = page.getByRole('dialog', { name: 'Add a sender account' });
      await expect(chooser).toBeVisible();
      for (const line of await problemsWhileScrolling(page, chooser)) problems.push(`chooser: ${line}`);
      await page.keyboard.press('Escape');

      const card = page.getByRole('article', { name: LONG_NAME, exact: true });
      await card.getByRole('button', { name: 'Edit', exact: true }).click();
      const form = page.getByRole('dialog', { name: 'Edit sender account' });
      await expect(form.getByRole('button', { name: 'Test saved SMTP connection' })).toBeVisible();
      for (const line of await problemsWhileScrolling(page, form)) problems.push(`form: ${line}`);
      await page.keyboard.press('Escape');
      await expect(form).toHaveCount(0);

      await card.getByRole('button', { name: 'Send test' }).click();
      const sendTest = page.getByRole('dialog', { name: 'Send test email' });
      for (const line of await problemsWhileScrolling(page, sendTest)) problems.push(`send test: ${line}`);
      await page.keyboard.press('Escape');

      await card.getByRole('button', { name: `Open actions for ${LONG_NAME}` }).click();
      await card.getByRole('menuitem', { name: 'Delete account' }).click();
      const confirm = page.getByRole('alertdialog', { name: `Delete “${LONG_NAME}”?` });
      for (const line of await layoutProblems(page)) problems.push(`delete: ${line}`);
      await confirm.getByRole('button', { name: 'Cancel' }).click();

      await page.getByRole('button', { name: 'Select all visible' }).click();
      await page.getByRole('button', { name: 'Delete selected' }).click();
      const bulk = page.getByRole('alertdialog');
      await bulk.getByRole('button', { name: 'Delete 2 accounts' }).click();
      await expect(bulk.getByRole('heading')).toHaveText('2 sender accounts could not be deleted');
      for (const line of await layoutProblems(page)) problems.push(`bulk delete: ${line}`);
      expect(problems).toEqual([]);
    });

    test('the Templates page, its dialogs and the editor keep long values inside their boxes', async ({ page }) => {
      await seedTemplates(page, [
        template({
          name: LONG_NAME,
          subject: `A subject about ${LONG_WORD} that goes on well past a line`,
          previewText: `Preview text naming ${LONG_WORD} at length`,
          category: LONG_WORD,
          plainTextContent: `Hi {{firstName}},\n${LONG_WORD} ${LONG_ADDRESS}`,
          senderDisplayNames: [LONG_NAME],
          includeComplianceFooter: true,
          businessName: LONG_WORD,
          postalAddress: `1 ${LONG_WORD} Road\nHarbour Town`,
          attachments: [{ id: 'a1', name: `${LONG_WORD}-quarterly-brochure.pdf`, path: `/home/user/Documents/${LONG_WORD}-quarterly-brochure.pdf`, size: 123456, contentType: 'application/pdf' }],
        }),
      ]);
      await installStubWithPicker(page);
      await openTemplatesPage(page);
      const problems = (await layoutProblems(page)).map((line) => `page: ${line}`);

      await page.getByRole('button', { name: 'Preview', exact: true }).click();
      const preview = page.getByRole('dialog', { name: LONG_NAME });
      await expect(preview).toContainText('Template preview');
      for (const line of await problemsWhileScrolling(page, preview)) problems.push(`preview: ${line}`);
      await page.keyboard.press('Escape');
      await expect(preview).toHaveCount(0);

      await page.getByRole('button', { name: `Open actions for ${LONG_NAME}` }).click();
      await page.getByRole('menuitem', { name: 'Edit template' }).click();
      const editor = page.getByRole('dialog', { name: 'Edit email template' });
      await expect(editor.getByRole('heading', { name: 'Email preview' })).toBeVisible();
      for (const line of await problemsWhileScrolling(page, editor)) problems.push(`editor: ${line}`);
      expect(problems).toEqual([]);
    });
  });
}

for (const size of SIZES.filter((entry) => entry.width !== 1100)) {
  test(`${size.width}×${size.height}: each workspace of the block builder keeps its panels apart and its content whole`, async ({ page }) => {
    await page.setViewportSize(size);
    const dialog = await openTemplateEditor(page);
    await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
    const builder = dialog.locator('.html-visual-builder');
    await builder.getByRole('button', { name: /Newsletter/ }).first().click();
    // The starter's six blocks are on the canvas.
    await expect(builder.locator('.studio-v2-canvas-panel article')).toHaveCount(6);
    const problems: string[] = [];
    for (const workspace of ['Design', 'Preview', 'Inspect', 'Test & export']) {
      await builder.getByRole('tablist', { name: 'Studio workspace' }).getByRole('tab', { name: workspace }).click();
      for (const line of await problemsWhileScrolling(page, dialog)) problems.push(`${workspace}: ${line}`);
    }
    expect(problems).toEqual([]);
  });
}
