import { readFile } from 'node:fs/promises';
import { expect, test, type Download, type Locator, type Page } from '@playwright/test';
import { recordedCalls } from './nativeStub';
import { armScriptProbes, installStubWithPicker, openTemplatesPage, scriptMarks, seedTemplates, storedRecords, storedTemplates, template } from './templatesHelpers';

function editor(page: Page): Locator {
  return page.getByRole('dialog', { name: /email template$/ });
}

function builder(page: Page): Locator {
  return editor(page).locator('.html-visual-builder');
}

async function newHtmlTemplate(page: Page): Promise<Locator> {
  await page.locator('.templates-header').getByRole('button', { name: 'Create template' }).click();
  const dialog = editor(page);
  await dialog.getByLabel('Template name *', { exact: true }).fill('Launch note');
  await dialog.getByLabel('Email subject *', { exact: true }).fill('News for {{company}}');
  await dialog.getByLabel('Preview text', { exact: true }).fill('A short look at what changed');
  await dialog.getByLabel('Message body', { exact: true }).fill('Hi {{firstName}}, the plain version.');
  await dialog.getByLabel('Business / compliance identity *', { exact: true }).fill('Acme Ltd');
  await dialog.getByLabel('Physical postal address *', { exact: true }).fill('1 Main St');
  await dialog.getByRole('button', { name: 'HTML', exact: true }).click();
  await expect(builder(page)).toBeVisible();
  return builder(page);
}

function block(studio: Locator, label: string): Locator {
  return studio.getByRole('article', { name: `${label} block` });
}

async function workspace(studio: Locator, name: string): Promise<void> {
  await studio.getByRole('tablist', { name: 'Studio workspace' }).getByRole('tab', { name, exact: true }).click();
}

async function downloaded(page: Page, trigger: () => Promise<void>): Promise<{ download: Download; bytes: Buffer }> {
  const [download] = await Promise.all([page.waitForEvent('download'), trigger()]);
  const path = await download.path();
  return { download, bytes: await readFile(path) };
}

test.describe('block e-mail builder', () => {
  test('composes a template from blocks, saves its HTML and exports it', async ({ page }) => {
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const studio = await newHtmlTemplate(page);
    await expect(studio.getByText('Build your email')).toBeVisible();

    // A starter, then one block more from the palette the starter opens.
    await studio.getByRole('button', { name: /^Cold outreach/ }).click();
    await expect(studio.getByRole('article')).toHaveCount(4);
    await studio.getByRole('button', { name: /^Divider/ }).click();
    await expect(studio.getByRole('article')).toHaveCount(5);
    await block(studio, 'Heading').getByLabel('Text').fill('Spring news for <{{company}}>');

    // Undo and redo go through the same history.
    await studio.getByRole('button', { name: 'Undo' }).click();
    await expect(block(studio, 'Heading').getByLabel('Text')).toHaveValue('A better way to support {{company}}');
    await studio.getByRole('button', { name: 'Redo' }).click();
    await expect(block(studio, 'Heading').getByLabel('Text')).toHaveValue('Spring news for <{{company}}>');

    // The default kit's name is the product's, which no e-mail carries: the starter's footer names
    // no one until the kit has a name, follows the kit's name, and keeps a name the user wrote.
    const dialog = editor(page);
    const footerTitle = block(studio, 'Footer').getByLabel('Title');
    await expect(footerTitle).toHaveValue('Business name');
    await studio.getByRole('button', { name: 'Resources', exact: true }).click();
    await studio.getByRole('tab', { name: 'Brand' }).click();
    await studio.getByLabel('Brand name').fill('Acme');
    await expect(footerTitle).toHaveValue('Acme');
    await footerTitle.fill('Acme Ltd');
    await studio.getByLabel('Brand name').fill('Globex');
    await expect(footerTitle).toHaveValue('Acme Ltd');
    await block(studio, 'Footer').getByLabel('Supporting text').fill('1 Main St\nAustin');

    // The preview shows the HTML in a frame without scripts.
    await workspace(studio, 'Preview');
    const frame = studio.locator('iframe[title="Email client preview"]');
    await expect(frame).toHaveAttribute('sandbox', 'allow-same-origin allow-popups');
    await expect.poll(() => frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.querySelector('h2')?.textContent ?? '')).toBe(
      'Spring news for <{{company}}>',
    );

    await workspace(studio, 'Inspect');
    await expect(studio.getByLabel('Deliverability score')).toContainText('100');
    await expect(studio.getByText('No major local issues detected.')).toBeVisible();
    await expect(studio.getByText('{{company}}, {{firstName}}, {{unsubscribeUrl}}')).toBeVisible();

    await workspace(studio, 'Test & export');
    await studio.getByRole('button', { name: 'Open test email' }).click();
    await expect(studio.getByRole('status')).toHaveText('Enter a valid test recipient.');
    await studio.getByLabel('Test recipient').fill('qa@example.com');
    await studio.getByRole('button', { name: 'Open test email' }).click();
    await expect(studio.getByRole('status')).toHaveText('Opened your default mail app with the test message prepared.');
    const opened = (await recordedCalls(page)).filter((call) => call.message.op === 'open_url').map((call) => String(call.message.args?.url));
    expect(opened).toEqual([
      `mailto:qa%40example.com?subject=${encodeURIComponent('News for {{company}}')}&body=${encodeURIComponent('Hi {{firstName}}, the plain version.')}`,
    ]);

    const html = await downloaded(page, () => studio.getByRole('button', { name: /^Download HTML/ }).click());
    expect(html.download.suggestedFilename()).toBe('velmora-email.html');
    const htmlText = html.bytes.toString('utf8');
    expect(htmlText).toContain('Spring news for &lt;{{company}}&gt;');
    expect(htmlText).toContain('<strong>Acme Ltd</strong><br>1 Main St<br>Austin<br>');

    const eml = await downloaded(page, () => studio.getByRole('button', { name: /^Download EML/ }).click());
    expect(eml.download.suggestedFilename()).toBe('velmora-email.eml');
    expect(eml.bytes.toString('utf8')).toMatch(/^Subject: News for \{\{company\}\}\r\nMIME-Version: 1\.0\r\n/);

    const zip = await downloaded(page, () => studio.getByRole('button', { name: /^Export ZIP/ }).click());
    expect(zip.download.suggestedFilename()).toBe('velmora-email-bundle.zip');
    expect(zip.bytes.subarray(0, 4)).toEqual(Buffer.from([0x50, 0x4b, 0x03, 0x04]));
    const names = ['email.html', 'email.txt', 'template.json'].map((name) => zip.bytes.indexOf(Buffer.from(name)));
    expect(names.every((at) => at > 0)).toBe(true);

    const layout = await downloaded(page, () => studio.getByRole('button', { name: /^Export JSON/ }).click());
    expect(layout.download.suggestedFilename()).toBe('velmora-template.json');
    expect(JSON.parse(layout.bytes.toString('utf8')).blocks.map((entry: { type: string }) => entry.type)).toEqual([
      'heading',
      'paragraph',
      'button',
      'footer',
      'divider',
    ]);

    // Saved: the template keeps the HTML; opened again, it is one custom HTML block.
    await dialog.getByRole('button', { name: 'Create template' }).click();
    await expect(editor(page)).toHaveCount(0);
    const stored = await storedTemplates(page);
    expect(stored[0].htmlContent).toBe(htmlText);
    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await expect(block(builder(page), 'Custom HTML')).toHaveCount(1);
    await expect(block(builder(page), 'Custom HTML').getByLabel('Markup')).toHaveValue(htmlText);
  });

  test('an imported layout file cannot bring scripts or script links into the e-mail', async ({ page }) => {
    const probes = await armScriptProbes(page);
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const studio = await newHtmlTemplate(page);

    const alerts: string[] = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.accept();
    });
    await studio.getByRole('button', { name: 'Resources', exact: true }).click();
    await studio.getByRole('tab', { name: 'Saved' }).click();
    const input = studio.getByLabel('Layout file');
    await input.setInputFiles({ name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from('{"blocks":{"type":"heading"}}') });
    await expect.poll(() => alerts).toEqual(['This is not a valid Velmora Studio template file.']);
    await expect(studio.getByText('Build your email')).toBeVisible();

    const hostile = {
      version: 1,
      brandKit: { name: 'Acme', fontFamily: '"><img src=x onerror="window.top.__templateScriptRan=1">' },
      blocks: [
        { type: 'button', content: 'Click <b>me</b>', url: 'javascript:window.top.__templateScriptRan=2' },
        { type: 'image', url: 'javascript:alert(1)', alt: '" onerror="window.top.__templateScriptRan=3' },
        { type: 'paragraph', content: '<script>window.top.__templateScriptRan=4</script>' },
      ],
    };
    await input.setInputFiles({ name: 'hostile.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(hostile)) });
    await expect(studio.getByRole('article')).toHaveCount(3);

    await workspace(studio, 'Preview');
    const frame = studio.locator('iframe[title="Email client preview"]');
    await expect.poll(() => frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.querySelector('a')?.getAttribute('href') ?? null)).toBe('#');
    const inside = await frame.evaluate((node: HTMLIFrameElement) => {
      const document = node.contentDocument;
      return {
        scripts: document?.querySelectorAll('script').length,
        handlers: document?.querySelectorAll('[onerror], [onclick]').length,
        button: document?.querySelector('a')?.textContent,
      };
    });
    expect(inside).toEqual({ scripts: 0, handlers: 0, button: 'Click <b>me</b>' });
    await page.waitForTimeout(500);
    expect(await scriptMarks(page)).toEqual({ ran: undefined, messages: [] });
    expect(probes.probeRequested()).toBe(false);
  });

  test('a quick rewrite changes the selected block once; one that changes nothing leaves the history alone', async ({ page }) => {
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const studio = await newHtmlTemplate(page);
    await studio.getByRole('tablist', { name: 'Library sections' }).getByRole('tab', { name: 'Blocks', exact: true }).click();
    await studio.getByRole('button', { name: /^Paragraph/ }).click();
    const text = block(studio, 'Paragraph').getByLabel('Text');
    const original = await text.inputValue();

    const properties = studio.getByRole('complementary', { name: 'Properties' });
    await properties.getByRole('button', { name: 'AI quick assist', exact: true }).click();
    await properties.getByRole('button', { name: 'CTA', exact: true }).click();
    await expect(text).toHaveValue('Book a quick call');
    // The same rewrite again gives the same text: nothing to undo.
    await properties.getByRole('button', { name: 'CTA', exact: true }).click();
    await properties.getByRole('button', { name: 'Shorten', exact: true }).click();

    await studio.getByRole('button', { name: 'Undo' }).click();
    await expect(text).toHaveValue(original);
    await studio.getByRole('button', { name: 'Undo' }).click();
    await expect(studio.getByText('Build your email')).toBeVisible();
    await expect(studio.getByRole('button', { name: 'Undo' })).toBeDisabled();
  });

  test('the source mode edits the HTML as text and starts the history again', async ({ page }) => {
    await seedTemplates(page, [template({ format: 'html', htmlContent: '<p>Stored {{firstName}}</p>', plainTextContent: 'Stored' })]);
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    const studio = builder(page);
    await expect(block(studio, 'Custom HTML').getByLabel('Markup')).toHaveValue('<p>Stored {{firstName}}</p>');
    await block(studio, 'Custom HTML').getByLabel('Markup').fill('<p>Edited</p>');
    await expect(studio.getByRole('button', { name: 'Undo' })).toBeEnabled();

    await studio.getByRole('button', { name: 'Source', exact: true }).click();
    const source = editor(page).getByLabel('HTML source', { exact: true });
    await expect(source).toHaveValue(/<p>Edited<\/p>/);
    await source.fill('<h1>Typed</h1>');
    await expect(studio.getByRole('button', { name: 'Undo' })).toBeDisabled();
    await studio.getByRole('button', { name: 'Visual', exact: true }).click();
    await expect(block(studio, 'Custom HTML').getByLabel('Markup')).toHaveValue('<h1>Typed</h1>');

    await editor(page).getByRole('button', { name: 'Save changes' }).click();
    await expect(editor(page)).toHaveCount(0);
    const stored = await storedTemplates(page);
    expect(stored[0].htmlContent).toBe('<h1>Typed</h1>');
  });

  test('images, saved blocks, drag and drop and the brand kit', async ({ page }) => {
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const studio = await newHtmlTemplate(page);
    const dialogs: string[] = [];
    page.on('dialog', (dialog) => {
      dialogs.push(`${dialog.type()}: ${dialog.message()}`);
      void (dialog.type() === 'prompt' ? dialog.accept('Intro block') : dialog.accept());
    });

    await studio.getByRole('button', { name: /^Cold outreach/ }).click();
    await studio.getByRole('button', { name: 'Resources', exact: true }).click();
    await studio.getByRole('tab', { name: 'Assets' }).click();
    await expect(studio.getByText('Upload images up to 2 MB. Stored locally.')).toBeVisible();
    const imageInput = studio.getByLabel('Image file');
    await imageInput.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
    await expect.poll(() => dialogs).toEqual(['alert: Please select an image file.']);
    await imageInput.setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(2_000_001) });
    await expect.poll(() => dialogs.length).toBe(2);
    expect(dialogs[1]).toBe('alert: For launch stability, use an image smaller than 2 MB.');
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
    await imageInput.setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png });
    await studio.getByTitle('logo.png').click();
    const image = block(studio, 'Image');
    await expect(image.getByLabel('Alt text')).toHaveValue('logo.png');
    await expect(image.getByLabel('Image URL')).toHaveValue(/^data:image\/png;base64,/);
    await expect.poll(async () => (await storedRecords(page, 'velmora-email-assets-v1')).length).toBe(1);

    // The image is the last block; dragged onto the heading it takes the first place.
    expect(await studio.getByRole('article').evaluateAll((cards) => cards.map((card) => card.getAttribute('aria-label')))).toEqual([
      'Heading block', 'Paragraph block', 'Button block', 'Footer block', 'Image block',
    ]);
    // The drag events as the engine sends them, with one data transfer from start to drop.
    const transfer = await page.evaluateHandle(() => new DataTransfer());
    await image.dispatchEvent('dragstart', { dataTransfer: transfer });
    const heading = block(studio, 'Heading');
    await heading.dispatchEvent('dragover', { dataTransfer: transfer });
    await heading.dispatchEvent('drop', { dataTransfer: transfer });
    await image.dispatchEvent('dragend', { dataTransfer: transfer });
    await expect.poll(() => studio.getByRole('article').evaluateAll((cards) => cards.map((card) => card.getAttribute('aria-label')))).toEqual([
      'Image block', 'Heading block', 'Paragraph block', 'Button block', 'Footer block',
    ]);

    // Saved as a reusable block under the name given at the prompt, then inserted again.
    await block(studio, 'Paragraph').click();
    await studio.getByRole('button', { name: 'Save reusable' }).click();
    expect(dialogs[2]).toBe('prompt: Name this reusable block');
    await studio.getByRole('tab', { name: 'Saved' }).click();
    await studio.getByRole('button', { name: /^Intro block/ }).click();
    await expect(block(studio, 'Paragraph')).toHaveCount(2);

    // The kit's colours are shown beside their pickers (which some web views leave blank), and so
    // are a block's.
    await studio.getByRole('tab', { name: 'Brand' }).click();
    const shown = (picker: Locator) =>
      picker.evaluate((input) => {
        const field = input.closest('.ui-color-input');
        const swatch = field?.querySelector('.ui-color-input__swatch');
        return [swatch ? getComputedStyle(swatch).backgroundColor : '', field?.querySelector('.ui-color-input__value')?.textContent ?? ''];
      });
    expect(await shown(studio.getByLabel('Primary'))).toEqual(['rgb(88, 24, 26)', '#58181a']);
    expect(await shown(studio.getByLabel('Accent'))).toEqual(['rgb(212, 160, 23)', '#d4a017']);
    await block(studio, 'Button').click();
    await studio.getByRole('button', { name: 'Style' }).click();
    expect((await shown(studio.getByLabel('Background picker')))[0]).toBe('rgb(88, 24, 26)');

    // A kit change renders the document again: the background follows, the blocks keep theirs.
    await studio.getByLabel('Font family').selectOption('Georgia, serif');
    await workspace(studio, 'Test & export');
    const html = await downloaded(page, () => studio.getByRole('button', { name: /^Download HTML/ }).click());
    const text = html.bytes.toString('utf8');
    expect(text).toContain('font-family:Georgia, serif;');
    expect(text).not.toContain('font-family:Arial, sans-serif;');
    expect(await page.evaluate(() => JSON.parse(window.localStorage.getItem('velmora-email-brand-kit-v1') ?? '{}').fontFamily)).toBe('Georgia, serif');
  });
});
