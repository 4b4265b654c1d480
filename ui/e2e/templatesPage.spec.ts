import { expect, test, type Locator, type Page } from '@playwright/test';
import type { CampaignTemplate } from '../templateDomain/types';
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

// Newest first, as the store keeps them.
const library: CampaignTemplate[] = [
  template({
    id: 'template-4-dddddd',
    name: 'Launch letter',
    subject: 'Big news for {{company|your team}}',
    format: 'html',
    htmlContent: '<h1>Hello {{firstName}}</h1>',
    status: 'ready',
    category: 'Sales',
    mergeTags: ['{{company|your team}}', '{{firstName}}'],
    includeComplianceFooter: true,
    businessName: 'Acme',
    postalAddress: '1 Main St',
  }),
  template({ id: 'template-3-cccccc', name: 'Follow up', subject: 'Checking in', previewText: 'Just a nudge', mergeTags: [] }),
  template({ id: 'template-2-bbbbbb', name: 'Old offer', subject: 'Spring deal', status: 'archived', mergeTags: ['{{city}}'] }),
  template({ id: 'template-1-aaaaaa', name: 'Welcome', updatedAt: 'not a time' }),
];

function card(page: Page, name: string): Locator {
  return page.locator('.template-selectable-card', { has: page.getByRole('heading', { level: 3, name, exact: true }) });
}

async function cardNames(page: Page): Promise<string[]> {
  return page.locator('.template-card h3').allTextContents();
}

async function chooseFromMenu(page: Page, name: string, item: string) {
  await page.getByRole('button', { name: `Open actions for ${name}` }).click();
  await page.getByRole('menuitem', { name: item, exact: true }).click();
}

test.describe('Templates page', () => {
  test('shows the figures and cards, and filters by status, format and search', async ({ page }) => {
    await seedTemplates(page, library);
    await installStubWithPicker(page);
    await openTemplatesPage(page);

    await expect(page.locator('.template-summary-card')).toHaveText([
      /Total templates\s*4\s*All reusable email content/,
      /Ready\s*1\s*Available for campaigns/,
      /HTML templates\s*1\s*Formatted email designs/,
      /Archived\s*1\s*Removed from active use/,
    ]);
    await expect(page.locator('.templates-count')).toHaveText('4 visible templates · 4 unique merge tags');
    expect(await cardNames(page)).toEqual(['Launch letter', 'Follow up', 'Old offer', 'Welcome']);

    const launch = card(page, 'Launch letter');
    await expect(launch.locator('.template-status')).toHaveText('Ready');
    await expect(launch.locator('.template-status')).toHaveClass('template-status template-status-ready');
    await expect(launch.locator('.template-card-facts')).toHaveText(/Format\s*HTML \+ text\s*Category\s*Sales\s*Merge tags\s*2\s*Compliance\s*Footer on/);
    await expect(launch).toContainText('No preview text configured.');
    await expect(launch).toContainText('Updated 05 Mar 2025');
    await expect(card(page, 'Follow up')).toContainText('Just a nudge');
    await expect(card(page, 'Follow up').locator('.template-card-facts')).toContainText('Uncategorized');
    await expect(card(page, 'Welcome')).toContainText('Updated Recently');

    const status = page.getByLabel('Status', { exact: true });
    const format = page.getByLabel('Format', { exact: true });
    const search = page.getByRole('searchbox', { name: 'Search templates' });

    await format.selectOption({ label: 'HTML' });
    expect(await cardNames(page)).toEqual(['Launch letter']);
    await expect(page.locator('.templates-count')).toHaveText('1 visible template · 4 unique merge tags');
    await format.selectOption({ label: 'All formats' });

    await search.fill('html');
    expect(await cardNames(page)).toEqual(['Launch letter']);
    await search.fill('NUDGE');
    expect(await cardNames(page)).toEqual(['Follow up']);

    await status.selectOption({ label: 'Ready' });
    await expect(page.locator('.templates-empty-state')).toContainText('No templates match your filters');
    await expect(page.locator('.templates-empty-state')).toContainText('Change your search, status or format filter to find another template.');
    await expect(page.locator('.templates-select-all')).toHaveCount(0);
    await page.getByRole('button', { name: 'Clear search' }).click();
    expect(await cardNames(page)).toEqual(['Launch letter']);
  });

  test('an empty library invites the first template', async ({ page }) => {
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const empty = page.locator('.templates-empty-state');
    await expect(empty).toContainText('Template Workspace');
    await expect(empty.getByRole('heading', { name: 'Create your first email template' })).toBeVisible();
    await expect(empty).toContainText('Build reusable plain-text or HTML email content with personalized merge tags.');
    await expect(page.locator('.templates-count')).toHaveText('0 visible templates · 0 unique merge tags');
    await empty.getByRole('button', { name: 'Create template' }).click();
    await expect(page.getByRole('dialog', { name: 'Create email template' })).toBeVisible();
  });

  test('the selection holds across filters; tools count it and act on it', async ({ page }) => {
    await seedTemplates(page, library);
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const tools = page.getByRole('region', { name: 'Template selection' });
    await expect(tools).toHaveCount(0);

    for (const name of ['Launch letter', 'Follow up', 'Old offer']) await page.getByRole('checkbox', { name: `Select ${name}` }).check();
    await expect(card(page, 'Follow up')).toHaveClass(/template-selectable-card-selected/);
    await expect(page.getByRole('checkbox', { name: 'Select Follow up' })).toHaveAttribute('title', 'Remove template from selection');
    await expect(page.getByRole('checkbox', { name: 'Select Welcome' })).toHaveAttribute('title', 'Select template');
    await expect(tools).toContainText('3 templates selected');
    await expect(tools).toContainText('3 selected in the current view');

    await page.getByRole('searchbox', { name: 'Search templates' }).fill('checking');
    expect(await cardNames(page)).toEqual(['Follow up']);
    await expect(tools).toContainText('1 selected in the current view');
    await page.locator('.templates-select-all').getByText('Clear visible').click();
    await expect(tools).toContainText('2 templates selected');
    await expect(tools).toContainText('0 selected in the current view');
    await expect(page.locator('.templates-select-all')).toContainText('Select all visible');

    await page.getByRole('searchbox', { name: 'Search templates' }).fill('');
    await expect(page.getByRole('checkbox', { name: 'Select Launch letter' })).toBeChecked();
    await expect(page.getByRole('checkbox', { name: 'Select Follow up' })).not.toBeChecked();

    // Duplicating copies the selection in store order, then clears it.
    await tools.getByRole('button', { name: 'Duplicate selected' }).click();
    await expect(tools).toHaveCount(0);
    expect(await cardNames(page)).toEqual(['Old offer Copy', 'Launch letter Copy', 'Launch letter', 'Follow up', 'Old offer', 'Welcome']);
    await expect(card(page, 'Old offer Copy').locator('.template-status')).toHaveText('Draft');

    // Select every visible one, then delete them in bulk.
    await page.getByLabel('Format', { exact: true }).selectOption({ label: 'Plain text' });
    await page.locator('.templates-select-all').getByText('Select all visible').click();
    await expect(tools).toContainText('4 templates selected');
    await tools.getByRole('button', { name: 'Delete selected' }).click();
    const bulk = page.getByRole('alertdialog', { name: 'Delete 4 selected templates?' });
    await expect(bulk).toContainText('Bulk template action');
    await expect(bulk).toContainText('This action cannot be undone.');
    // Escape does nothing here; the backdrop cancels.
    await page.keyboard.press('Escape');
    await expect(bulk).toBeVisible();
    await page.mouse.click(5, 5);
    await expect(bulk).toHaveCount(0);
    await expect(tools).toContainText('4 templates selected');

    await tools.getByRole('button', { name: 'Delete selected' }).click();
    await bulk.getByRole('button', { name: 'Delete 4 templates' }).click();
    await expect(bulk).toHaveCount(0);
    await expect(tools).toHaveCount(0);
    await page.getByLabel('Format', { exact: true }).selectOption({ label: 'All formats' });
    expect(await cardNames(page)).toEqual(['Launch letter Copy', 'Launch letter']);
    expect((await storedTemplates(page)).map((stored) => stored.name)).toEqual(['Launch letter Copy', 'Launch letter']);

    // The clear button empties the selection.
    await page.getByRole('checkbox', { name: 'Select Launch letter', exact: true }).check();
    await tools.getByRole('button', { name: 'Clear template selection' }).click();
    await expect(tools).toHaveCount(0);
  });

  test('card menu actions change the status without checks, duplicate and delete', async ({ page }) => {
    await seedTemplates(page, [
      template({ id: 'template-2-bbbbbb', name: 'Footer', includeComplianceFooter: true, businessName: '', postalAddress: '' }),
      template({ id: 'template-1-aaaaaa', name: 'Welcome' }),
    ]);
    await installStubWithPicker(page);
    await openTemplatesPage(page);

    // A draft offers "Mark ready" and "Archive", not "Restore to draft".
    await page.getByRole('button', { name: 'Open actions for Footer' }).click();
    await expect(page.getByRole('menuitem')).toHaveText(['Preview template', 'Edit template', 'Duplicate', 'Mark ready', 'Archive', 'Delete']);
    // A press outside the menu closes it.
    await page.locator('.templates-header h2').click();
    await expect(page.getByRole('menu')).toHaveCount(0);

    // Ready without a postal address: the store's check belongs to the editor's path only.
    await chooseFromMenu(page, 'Footer', 'Mark ready');
    await expect(page.getByRole('menu')).toHaveCount(0);
    await expect(card(page, 'Footer').locator('.template-status')).toHaveText('Ready');
    await chooseFromMenu(page, 'Footer', 'Archive');
    await expect(card(page, 'Footer').locator('.template-status')).toHaveText('Archived');
    await page.getByRole('button', { name: 'Open actions for Footer' }).click();
    await expect(page.getByRole('menuitem')).toHaveText(['Preview template', 'Edit template', 'Duplicate', 'Mark ready', 'Restore to draft', 'Delete']);
    await page.getByRole('menuitem', { name: 'Restore to draft' }).click();
    await expect(card(page, 'Footer').locator('.template-status')).toHaveText('Draft');

    await chooseFromMenu(page, 'Welcome', 'Duplicate');
    expect(await cardNames(page)).toEqual(['Welcome Copy', 'Footer', 'Welcome']);

    // Deleting a selected template through its card also drops it from the selection.
    await page.getByRole('checkbox', { name: 'Select Welcome Copy' }).check();
    await page.getByRole('checkbox', { name: 'Select Footer' }).check();
    await chooseFromMenu(page, 'Welcome Copy', 'Delete');
    const confirm = page.getByRole('alertdialog', { name: 'Delete “Welcome Copy”?' });
    await expect(confirm).toContainText('Delete email template');
    await page.keyboard.press('Escape');
    await expect(confirm).toHaveCount(0);
    await chooseFromMenu(page, 'Welcome Copy', 'Delete');
    await confirm.getByRole('button', { name: 'Delete template' }).click();
    expect(await cardNames(page)).toEqual(['Footer', 'Welcome']);
    await expect(page.getByRole('region', { name: 'Template selection' })).toContainText('1 template selected');

    await chooseFromMenu(page, 'Footer', 'Edit template');
    await expect(page.getByRole('dialog', { name: 'Edit email template' })).toBeVisible();
  });

  test('the preview dialog fills the template with sample data on a desktop or mobile sheet', async ({ page }) => {
    await seedTemplates(page, [
      template({
        name: 'Plain note',
        subject: 'Ref {{referenceId}} for {{firstName}}',
        previewText: '',
        plainTextContent: 'Hi {{fullName}}',
        senderDisplayNames: ['Client Services', 'Account Team'],
        includeComplianceFooter: true,
        businessName: '{{company}} Ltd',
        postalAddress: '',
        appendSenderSignature: true,
      }),
    ]);
    await installStubWithPicker(page);
    await openTemplatesPage(page);

    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Plain note' });
    await expect(dialog).toContainText('Template preview');
    await expect(dialog.locator('.template-preview-filled-subject')).toHaveText('Ref MSG-482917 for Alice');
    await expect(dialog.locator('.template-preview-inbox-header')).toContainText('No preview text');
    await expect(dialog.locator('.template-preview-inbox-header')).toContainText('From: Client Services <success@example.com>');
    await expect(dialog.locator('.template-preview-text')).toHaveText(
      'Hi Alice Johnson\n\n\u2014\nAcme Support Ltd\nPostal address\nUnsubscribe from future emails: mailto:unsubscribe@example.com?subject=Unsubscribe',
    );
    await expect(dialog.locator('.template-preview-footer span')).toHaveText([
      'Plain-text template',
      'Compliance footer enabled',
      'Sender signature enabled',
    ]);

    const device = dialog.locator('.template-preview-device');
    await expect(dialog.getByRole('button', { name: 'Desktop' })).toHaveAttribute('aria-pressed', 'true');
    await dialog.getByRole('button', { name: 'Mobile' }).click();
    await expect(device).toHaveClass(/template-preview-mobile/);
    expect(await device.evaluate((node) => node.getBoundingClientRect().width)).toBeLessThanOrEqual(390);

    await dialog.getByRole('button', { name: 'Close preview' }).click();
    await expect(dialog).toHaveCount(0);
    await page.getByRole('button', { name: 'Open actions for Plain note' }).click();
    await page.getByRole('menuitem', { name: 'Preview template' }).click();
    await expect(dialog.getByRole('button', { name: 'Desktop' })).toHaveAttribute('aria-pressed', 'true');
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
  });

  test('an HTML preview is a sandboxed sheet in which the template\u2019s scripts stay inert', async ({ page }) => {
    const probes = await armScriptProbes(page);
    await seedSettings(page, { application: { theme: 'dark' } });
    await seedTemplates(page, [template({ name: 'Hostile', format: 'html', htmlContent: hostileHtml, includeComplianceFooter: false })]);
    await installStubWithPicker(page);
    await openTemplatesPage(page);
    const pageUrl = page.url();

    await page.getByRole('button', { name: 'Preview', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Hostile' });
    await expect(dialog.locator('.template-preview-footer span').first()).toHaveText('HTML + plain-text fallback');
    const frame = dialog.locator('iframe.template-preview-html');
    await expect(frame).toHaveAttribute('sandbox', 'allow-same-origin');
    await expect.poll(() => frame.evaluate((node: HTMLIFrameElement) => node.contentDocument?.body.innerText ?? '')).toContain('Hello Alice, this is bold.');

    // The application's own document holds none of the template's markup.
    expect(await page.locator('body img[alt="probe"], body a#escape').count()).toBe(0);
    // The sheet stays white with dark text in the dark theme, and grows with its content.
    const sheet = await frame.evaluate((node: HTMLIFrameElement) => {
      const root = node.contentDocument!.documentElement;
      return { color: getComputedStyle(root).color, background: getComputedStyle(root).backgroundColor };
    });
    expect(sheet).toEqual({ color: 'rgb(35, 31, 29)', background: 'rgb(255, 255, 255)' });
    expect(await frame.evaluate((node) => node.getBoundingClientRect().height)).toBeGreaterThanOrEqual(260);

    // A link aimed at the top window cannot take the application away.
    await frame.contentFrame().locator('a#escape').click();
    await page.waitForTimeout(750);
    expect(page.url()).toBe(pageUrl);
    await expect(dialog).toBeVisible();

    expect(await scriptMarks(page)).toEqual({ ran: undefined, messages: [] });
    expect(probes.probeRequested()).toBe(false);
  });
});
