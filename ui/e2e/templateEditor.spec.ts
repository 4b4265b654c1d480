import { expect, test, type Locator, type Page } from '@playwright/test';
import {
  armScriptProbes,
  hostileHtml,
  installStubWithPicker,
  openTemplatesPage,
  scriptMarks,
  seedSettings,
  seedTemplates,
  storedTemplates,
  template,
} from './templatesHelpers';

function editor(page: Page): Locator {
  return page.getByRole('dialog', { name: /email template$/ });
}

async function openNewTemplate(page: Page): Promise<Locator> {
  await page.locator('.templates-header').getByRole('button', { name: 'Create template' }).click();
  const dialog = editor(page);
  await expect(dialog.getByRole('heading', { name: 'Create email template' })).toBeVisible();
  return dialog;
}

function field(dialog: Locator, label: string): Locator {
  return dialog.getByLabel(label, { exact: true });
}

function catalogueButton(dialog: Locator, label: string): Locator {
  return dialog.locator('.template-field-button', { has: dialog.page().locator('strong', { hasText: new RegExp(`^${label}$`) }) });
}

async function caret(locator: Locator): Promise<[number | null, number | null]> {
  return locator.evaluate((element: HTMLInputElement) => [element.selectionStart, element.selectionEnd]);
}

test.describe('template editor', () => {
  test('a new template starts from the compliance settings, with the name focused', async ({ page }) => {
    await seedSettings(page, { profile: { companyName: 'Acme Trading' }, compliance: { legalBusinessName: '', postalAddress: '9 Dock Road' } });
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const dialog = await openNewTemplate(page);

    await expect(field(dialog, 'Template name *')).toBeFocused();
    await expect(dialog.getByText('New reusable content')).toBeVisible();
    await expect(dialog.getByRole('switch', { name: 'Attach compliance footer' })).toBeChecked();
    await expect(field(dialog, 'Business / compliance identity *')).toHaveValue('Acme Trading');
    await expect(field(dialog, 'Physical postal address *')).toHaveValue('9 Dock Road');
    await expect(field(dialog, 'Unsubscribe label')).toHaveValue('Unsubscribe from future emails');
    await expect(field(dialog, 'Create a custom variant')).toHaveValue('Quick question\nOne quick idea\nWorth exploring');
    await expect(dialog.getByRole('button', { name: 'Plain text' })).toHaveAttribute('aria-pressed', 'true');
    await expect(dialog.locator('.template-field-button')).toHaveCount(20);
    await expect(dialog.getByText('No attachments selected.')).toBeVisible();

    // Switching the footer off hides its fields.
    await dialog.getByRole('switch', { name: 'Attach compliance footer' }).uncheck();
    await expect(field(dialog, 'Business / compliance identity *')).toHaveCount(0);

    // The draft was changed: Escape asks before it is thrown away.
    await page.keyboard.press('Escape');
    const ask = page.getByRole('alertdialog', { name: 'Discard your changes?' });
    await expect(ask).toContainText('The changes you made to this new template have not been saved and will be lost.');
    await ask.getByRole('button', { name: 'Discard changes' }).click();
    await expect(editor(page)).toHaveCount(0);
  });

  test('merge fields go in at the caret or over the selection, and the caret ends after the token', async ({ page }) => {
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const dialog = await openNewTemplate(page);

    const subject = field(dialog, 'Email subject *');
    await subject.fill('Hello NAME, welcome');
    await subject.evaluate((element: HTMLInputElement) => element.setSelectionRange(6, 10));
    await catalogueButton(dialog, 'First name').click();
    await expect(subject).toHaveValue('Hello {{firstName|there}}, welcome');
    await expect(subject).toBeFocused();
    await expect.poll(() => caret(subject)).toEqual([25, 25]);

    // A second field at the caret, with nothing selected.
    await catalogueButton(dialog, 'Company').click();
    await expect(subject).toHaveValue('Hello {{firstName|there}}{{company|your team}}, welcome');
    await expect.poll(() => caret(subject)).toEqual([46, 46]);
    await expect(dialog.getByText('1 dynamic field pair is touching directly. Add spaces or line breaks where readability requires them.')).toBeVisible();

    // The plain text is the active field until another field takes the focus.
    const body = field(dialog, 'Message body');
    await body.fill('Regards,\n');
    await body.evaluate((element: HTMLTextAreaElement) => element.setSelectionRange(9, 9));
    await catalogueButton(dialog, 'Sender display name').click();
    await expect(body).toHaveValue('Regards,\n{{senderName}}');
    await expect.poll(() => caret(body)).toEqual([23, 23]);

    // The variant composer inserts into the active field; fewer than two lines are refused.
    await field(dialog, 'Create a custom variant').fill('Only one\n\n');
    await dialog.getByRole('button', { name: 'Insert variant set' }).click();
    await expect(dialog.getByRole('alert')).toHaveText('Add at least two variant alternatives, one per line.');
    await expect(body).toHaveValue('Regards,\n{{senderName}}');
    await field(dialog, 'Create a custom variant').fill(' Hi \n\nHey\n');
    await dialog.getByRole('button', { name: 'Insert variant set' }).click();
    await expect(body).toHaveValue('Regards,\n{{senderName}}{{choose:Hi|Hey}}');

    await expect(dialog.locator('.template-detected-tags li')).toHaveText([
      '{{choose:Hi|Hey}}',
      '{{company|your team}}',
      '{{firstName|there}}',
      '{{senderName}}',
    ]);
  });

  test('the submit checks stop a bad draft; a store refusal keeps the dialog and its draft', async ({ page }) => {
    await seedTemplates(page, [template({ id: 'template-1-aaaaaa', name: 'Welcome' })]);
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const dialog = await openNewTemplate(page);
    const submit = dialog.getByRole('button', { name: 'Create template' });
    const error = dialog.locator('.form-error');

    await submit.click();
    await expect(error).toHaveText('Template name is required.');
    // Any edit clears the message.
    await field(dialog, 'Template name *').fill(' welcome ');
    await expect(error).toHaveCount(0);

    await field(dialog, 'Email subject *').fill('News from Velmora');
    await field(dialog, 'Message body').fill('Hello {{firstName}}');
    await submit.click();
    await expect(error).toHaveText(
      "Remove Velmora from customer-facing sender names and message content. Velmora is the software brand, not the customer's outbound identity.",
    );

    // A PDF delivery chosen for HTML and kept after switching back to plain text.
    await field(dialog, 'Email subject *').fill('Our news');
    await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
    await dialog.getByRole('radio', { name: /Send as personalized PDF/ }).check();
    await dialog.getByRole('button', { name: 'Plain text' }).click();
    await submit.click();
    await expect(error).toHaveText('Personalized PDF delivery requires an HTML template.');
    await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
    await dialog.getByRole('radio', { name: /Send as email/ }).check();
    await submit.click();
    await expect(error).toHaveText('HTML content is required when HTML format is selected.');
    await dialog.getByRole('button', { name: 'Plain text' }).click();

    // The store refuses the name (letter case aside); nothing is lost.
    await field(dialog, 'Sender Name Pool').fill('From Names\n\n  Sales  \n');
    await submit.click();
    await expect(error).toHaveText('A template with this name already exists.');
    await expect(editor(page)).toBeVisible();
    await expect(field(dialog, 'Template name *')).toHaveValue(' welcome ');
    await expect(field(dialog, 'Sender Name Pool')).toHaveValue('From Names\n\n  Sales  \n');

    // Enter in a single-line field submits.
    await field(dialog, 'Template name *').fill('Spring launch');
    await field(dialog, 'Template name *').press('Enter');
    await expect(editor(page)).toHaveCount(0);
    const card = page.locator('.template-card', { hasText: 'Spring launch' });
    await expect(card).toBeVisible();

    const stored = await storedTemplates(page);
    expect(stored[0]).toMatchObject({
      name: 'Spring launch',
      subject: 'Our news',
      plainTextContent: 'Hello {{firstName}}',
      format: 'plain-text',
      deliveryMode: 'email',
      senderDisplayNames: ['Sales'],
      includeComplianceFooter: true,
    });
  });

  test('attachments come from the native picker, merge by path and show the picker\u2019s error', async ({ page }) => {
    const deck = { id: '6f1c1d53-0000-4000-8000-000000000001', name: 'deck.pdf', path: '/home/u/deck.pdf', size: 512, contentType: 'application/pdf' };
    const sheet = { id: '6f1c1d53-0000-4000-8000-000000000002', name: 'prices.xlsx', path: '/home/u/prices.xlsx', size: 1536, contentType: 'application/vnd.ms-excel' };
    const deckAgain = { ...deck, id: '6f1c1d53-0000-4000-8000-000000000003', size: 3 * 1048576 };
    const photo = { id: '6f1c1d53-0000-4000-8000-000000000004', name: 'photo.png', path: '/home/u/photo.png', size: 2048, contentType: 'image/png' };
    await installStubWithPicker(page, [
      [deck, sheet],
      [],
      [deckAgain, photo],
      { error: 'big.iso is larger than the 20 MB Velmora per-file safety limit.' },
      { error: '' },
    ]);
    await openTemplatesPage(page);
    const dialog = await openNewTemplate(page);
    const add = dialog.getByRole('button', { name: 'Add attachment' });
    const items = dialog.locator('.template-attachment');

    await add.click();
    await expect(items).toHaveCount(2);
    await expect(items.nth(0)).toContainText('deck.pdf');
    await expect(items.nth(0)).toContainText('512 B · application/pdf');
    await expect(items.nth(1)).toContainText('1.5 KB · application/vnd.ms-excel');

    // A cancelled dialog changes nothing.
    await add.click();
    await expect.poll(() => page.evaluate(() => window.__pickCalls)).toBe(2);
    await expect(items).toHaveCount(2);

    await add.click();
    await expect(items).toHaveCount(3);
    await expect(items.nth(0)).toContainText('3.0 MB · application/pdf');
    await expect(items.nth(2)).toContainText('photo.png');

    await add.click();
    await expect(dialog.locator('.form-error')).toHaveText('big.iso is larger than the 20 MB Velmora per-file safety limit.');
    await expect(items).toHaveCount(3);
    await add.click();
    await expect(dialog.locator('.form-error')).toHaveText('Could not add the selected attachment.');

    await dialog.getByRole('button', { name: 'Remove prices.xlsx' }).click();
    await expect(items).toHaveCount(2);

    const calls = await page.evaluate(() => (window.__velmoraCalls ?? []).filter((call) => call.message.cmd === 'pick_email_attachments'));
    expect(calls.map((call) => call.message.args)).toEqual([{}, {}, {}, {}, {}]);

    await field(dialog, 'Template name *').fill('With files');
    await field(dialog, 'Email subject *').fill('Files');
    await field(dialog, 'Message body').fill('See attached.');
    await dialog.getByRole('switch', { name: 'Attach compliance footer' }).uncheck();
    await dialog.getByRole('button', { name: 'Create template' }).click();
    await expect(editor(page)).toHaveCount(0);
    const stored = await storedTemplates(page);
    expect(stored[0].attachments).toEqual([deckAgain, photo]);
  });

  test('the live preview fills sample data, adds the footer, and hides for HTML until asked', async ({ page }) => {
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const dialog = await openNewTemplate(page);
    const preview = dialog.locator('.template-live-preview');

    await expect(preview.getByText('Your subject will appear here')).toBeVisible();
    await expect(preview.getByText('Message preview is empty')).toBeVisible();
    await expect(preview).toContainText('Alice Johnson');
    await expect(preview).toContainText('IT Manager at Acme Support');

    await field(dialog, 'Email subject *').fill('Hi {{firstName|there}} at {{company}}');
    await field(dialog, 'Preview text').fill('{{unknown|Fallback}} line');
    await field(dialog, 'Message body').fill('Hello {{firstName}}');
    await field(dialog, 'Business / compliance identity *').fill('{{company}} Ltd');
    await field(dialog, 'Physical postal address *').fill('1 Main St\nAustin');
    await expect(preview.locator('.template-preview-subject')).toHaveText('Hi Alice at Acme Support');
    await expect(preview.locator('.template-preview-preheader')).toHaveText('Fallback line');
    await expect(preview.locator('.template-live-preview-text')).toHaveText(
      'Hello Alice\n\n\u2014\nAcme Support Ltd\n1 Main St\nAustin\nUnsubscribe from future emails: mailto:success@example.com?subject=Unsubscribe',
    );

    await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
    await expect(preview).toHaveCount(0);
    await expect(dialog.getByRole('button', { name: 'Show preview' })).toBeVisible();
    await expect(dialog.locator('.html-visual-builder')).toBeVisible();
    await dialog.getByRole('button', { name: 'Show preview' }).click();
    await expect(preview.getByText('HTML preview is empty')).toBeVisible();

    // Tags chosen while the HTML has the focus go to its end.
    await dialog.getByRole('button', { name: 'Source', exact: true }).click();
    const source = field(dialog, 'HTML source');
    await source.fill('<h1>Hi {{firstName}}</h1>\n<p>Body</p>');
    await source.evaluate((element: HTMLTextAreaElement) => element.setSelectionRange(0, 0));
    await catalogueButton(dialog, 'City').click();
    await expect(source).toHaveValue('<h1>Hi {{firstName}}</h1>\n<p>Body</p>{{city}}');

    const frame = preview.locator('iframe.template-live-preview-html');
    await expect(frame).toHaveAttribute('sandbox', 'allow-same-origin');
    await expect.poll(() => frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.body.innerText ?? '')).toContain('Hi Alice');
    const footer = await frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.querySelector('p[style] a')?.getAttribute('href'));
    expect(footer).toBe('mailto:success@example.com?subject=Unsubscribe');
    const heading = await frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.querySelector('h1')?.outerHTML);
    expect(heading).toBe('<h1>Hi Alice</h1>');

    // The frame grows with its document rather than scrolling inside.
    await source.fill(Array.from({ length: 40 }, (_, line) => `<p>Line ${line}</p>`).join('\n'));
    await expect
      .poll(() =>
        frame.evaluate((node: HTMLIFrameElement) => {
          const content = node.contentDocument?.documentElement.getBoundingClientRect().height ?? 0;
          return content > 1000 && Math.abs(node.getBoundingClientRect().height - content) <= 2;
        }),
      )
      .toBe(true);

    await dialog.getByRole('button', { name: 'Hide preview' }).click();
    await expect(preview).toHaveCount(0);
    await expect(dialog.locator('.template-form-layout')).toHaveClass(/template-form-preview-hidden/);
  });

  test('scripts in the HTML being written never run in the live preview', async ({ page }) => {
    const probes = await armScriptProbes(page);
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const dialog = await openNewTemplate(page);
    await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
    await dialog.getByRole('button', { name: 'Show preview' }).click();
    await dialog.getByRole('button', { name: 'Source', exact: true }).click();
    await field(dialog, 'HTML source').fill(hostileHtml);

    const frame = dialog.locator('iframe.template-live-preview-html');
    await expect.poll(() => frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.body.innerText ?? '')).toContain('Hello Alice');
    // Give a fetched script or a failed image time to act.
    await page.waitForTimeout(750);
    expect(await scriptMarks(page)).toEqual({ ran: undefined, messages: [] });
    expect(probes.probeRequested()).toBe(false);
  });

  test('editing keeps the stored fields; a close while nothing is submitted drops the draft', async ({ page }) => {
    await seedTemplates(page, [
      template({ id: 'template-2-bbbbbb', name: 'Follow up', subject: 'Checking in', status: 'ready', businessName: 'Acme', postalAddress: '1 Main' }),
    ]);
    await installStubWithPicker(page);
    await openTemplatesPage(page);

    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    const dialog = editor(page);
    await expect(dialog.getByRole('heading', { name: 'Edit email template' })).toBeVisible();
    await expect(dialog.getByText('Update reusable content')).toBeVisible();
    await expect(field(dialog, 'Template name *')).toHaveValue('Follow up');
    await expect(field(dialog, 'Status')).toHaveValue('ready');
    await expect(dialog.getByRole('switch', { name: 'Attach compliance footer' })).not.toBeChecked();

    // Nothing changed yet: the close button closes at once.
    await dialog.getByRole('button', { name: 'Close template form' }).click();
    await expect(editor(page)).toHaveCount(0);
    await page.getByRole('button', { name: 'Edit', exact: true }).click();

    // A changed draft is not thrown away by one click, whichever way out is taken.
    await field(dialog, 'Email subject *').fill('Changed but dropped');
    const ask = page.getByRole('alertdialog', { name: 'Discard your changes?' });
    for (const leave of [
      () => dialog.getByRole('button', { name: 'Close template form' }).click(),
      () => dialog.getByRole('button', { name: 'Cancel' }).click(),
      () => page.keyboard.press('Escape'),
      () => page.mouse.click(5, 5),
    ]) {
      await leave();
      await expect(ask).toContainText('The changes you made to this template have not been saved and will be lost.');
      await ask.getByRole('button', { name: 'Keep editing' }).click();
      await expect(ask).toHaveCount(0);
      await expect(field(dialog, 'Email subject *')).toHaveValue('Changed but dropped');
    }
    await dialog.getByRole('button', { name: 'Close template form' }).click();
    await ask.getByRole('button', { name: 'Discard changes' }).click();
    await expect(editor(page)).toHaveCount(0);
    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await expect(field(dialog, 'Email subject *')).toHaveValue('Checking in');

    await field(dialog, 'Email subject *').fill('Checking in again');
    await dialog.getByRole('button', { name: 'Save changes' }).click();
    await expect(editor(page)).toHaveCount(0);
    await expect(page.locator('.template-card-subject')).toHaveText('Checking in again');
  });
});
